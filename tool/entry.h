// The program entry: start-up, the tool's two phases, the end.
#ifndef QORT_TOOL_ENTRY_H_
#define QORT_TOOL_ENTRY_H_

namespace qort {

// Runs the whole program on the installed platform. Never returns.
[[noreturn]] void ProgramEntry();

}  // namespace qort

#endif  // QORT_TOOL_ENTRY_H_
