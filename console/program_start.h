// The start-up of a program on this runtime, in its order: the runtime's own start, the
// standard files, the console, the exception layer. The program takes every step; the test
// programs and the in-process tests leave out the ones they stand in for.
#ifndef QORT_CONSOLE_PROGRAM_START_H_
#define QORT_CONSOLE_PROGRAM_START_H_

#include <cstdint>

#include "console/break_check.h"
#include "console/console.h"
#include "lifecycle/startup.h"

namespace qort {

enum class ConsoleSteps : std::uint8_t {
  kWhole,              // the standard records bound to the console, and its break handling
  kBreakHandlingOnly,  // the break check and the interrupt hook; the records stay on handles
};

struct StartupSteps {
  // StartRuntime: the outermost handler, the fault handlers of the process, the stack bound,
  // the program module. Left out where the outermost handler stands on a chain of the test's.
  bool runtime = true;
  ConsoleSteps console = ConsoleSteps::kWhole;
  // UtilityStartup: the exception layer; without it a failure ends with the Runtime error line.
  bool exceptionLayer = true;
};

// Inline, so that the program's own start, with every step, is the calls alone.
inline void StartProgram(StartupSteps steps = {}) {
  if (steps.runtime) StartRuntime(kMainStackSize, ProgramModule());
  OpenStandardFiles();
  if (steps.console == ConsoleSteps::kWhole) {
    ConsoleStartup();
  } else {
    InstallBreakCheck();
    InstallInterruptHook();
  }
  if (steps.exceptionLayer) UtilityStartup();
}

}  // namespace qort

#endif  // QORT_CONSOLE_PROGRAM_START_H_
