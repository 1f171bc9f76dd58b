/*
 * Runs start-up, then the argument dispatch, then the refresh, which works on the name that
 * DispatchArguments leaves in SemaphoreName.
 */
#include "tool/entry.h"

#include "console/console.h"
#include "lifecycle/startup.h"
#include "lifecycle/termination.h"
#include "tool/dispatch.h"
#include "tool/refresh.h"

namespace qort {

void ProgramEntry() {
  StartRuntime(kMainStackSize, ProgramModule());
  OpenStandardFiles();
  ConsoleStartup();
  UtilityStartup();
  DispatchArguments();
  RefreshSemaphore();
  EndProgram(0);
}

}  // namespace qort
