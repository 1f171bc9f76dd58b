// The usage reminder and the help page.
#ifndef QORT_TOOL_SCREENS_H_
#define QORT_TOOL_SCREENS_H_

namespace qort {

void ShowUsage();
void ShowHelp();

}  // namespace qort

#endif  // QORT_TOOL_SCREENS_H_
