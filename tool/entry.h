// The program entry: start-up, the tool's two phases, the end.
#ifndef QORT_TOOL_ENTRY_H_
#define QORT_TOOL_ENTRY_H_

#include "console/program_start.h"
#include "lifecycle/termination.h"
#include "tool/dispatch.h"
#include "tool/refresh.h"

namespace qort {

// Runs the whole program on the installed platform, started with `steps` (every one for the
// program itself). Never returns.
[[noreturn]] inline void ProgramEntry(StartupSteps steps = {}) {
  StartProgram(steps);
  DispatchArguments();
  RefreshSemaphore();
  EndProgram(0);
}

}  // namespace qort

#endif  // QORT_TOOL_ENTRY_H_
