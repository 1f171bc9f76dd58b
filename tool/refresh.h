// Phase 2 of the tool: delete the semaphore file if it exists and create it anew, empty.
#ifndef QORT_TOOL_REFRESH_H_
#define QORT_TOOL_REFRESH_H_

namespace qort {

void RefreshSemaphore();

}  // namespace qort

#endif  // QORT_TOOL_REFRESH_H_
