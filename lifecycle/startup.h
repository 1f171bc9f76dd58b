// The start of the process: the runtime, the standard files and the utility layer, in the
// order the program entry calls them.
#ifndef QORT_LIFECYCLE_STARTUP_H_
#define QORT_LIFECYCLE_STARTUP_H_

#include <cstdint>

#include "lifecycle/module_registry.h"
#include "platform/doscalls.h"

namespace qort {

inline constexpr std::uint32_t kMainStackSize = 32768;

// The program module's handle, stored by StartRuntime.
extern HModule ModuleHandle;
// True for a text-mode process (process type below 3): only there is the exception report
// written, to standard error.
extern bool IsTextModeProcess;

// The program's own module record, with the line table that the build wrote into it.
const ModuleRecord& ProgramModule();

// Makes the failures that the layers below find (a pending I/O error at a check, a heap that
// cannot serve or is handed a block it never gave out) run-time errors. Part of StartRuntime.
void InstallRuntimeErrorSlots();
// Places the outermost exception handler and the fault handlers, sets the stack bound,
// registers `module` (kept by reference: it must live for the whole run), gives IoResult 0
// and reads the module handle and the process type.
void StartRuntime(std::uint32_t stackSize, const ModuleRecord& module = ProgramModule());
// Binds StandardInput and StandardOutput to handles 0 and 1 and opens them, makes closing them
// the first exit hook, and sets up the floating-point unit.
void OpenStandardFiles();
// Installs the exception layer. The national settings are not read: the tool uses none.
void UtilityStartup();

}  // namespace qort

#endif  // QORT_LIFECYCLE_STARTUP_H_
