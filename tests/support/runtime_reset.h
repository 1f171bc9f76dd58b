// Every layer's state as before start-up, for tests that start the program, or parts of it,
// again and again in one process. The layers declare their state; this puts back the values
// it starts with, layer by layer from the top.
#ifndef QORT_TESTS_SUPPORT_RUNTIME_RESET_H_
#define QORT_TESTS_SUPPORT_RUNTIME_RESET_H_

#include "console/break_check.h"
#include "console/console.h"
#include "console/keyboard_input.h"
#include "lifecycle/exception_layer.h"
#include "lifecycle/exception_report.h"
#include "lifecycle/exceptions.h"
#include "lifecycle/module_registry.h"
#include "lifecycle/outermost_handler.h"
#include "lifecycle/runtime_error.h"
#include "lifecycle/startup.h"
#include "lifecycle/termination.h"
#include "services/file_variable.h"
#include "tool/dispatch.h"
#include "tool/refresh.h"

namespace qort {

inline void ResetRuntimeForTests() {
  // The tool: the semaphore's name, record and number.
  SemaphoreName = ShortText{};
  SemaphoreNameAsGiven = {};
  SemaphoreFile = FileVariable{};
  ErrorNumber = 0;

  // The console: its screen not captured and no update open, the sizes, the attributes, the
  // keyboard's pending key, the break check and its flags, and the interrupt hook not
  // installed (the lifecycle's part below empties the exception hook's slot it held).
  ConsoleScreen = ConsoleScreenState{};
  ScreenColumns = ScreenRows = 0;
  WindowLeft = WindowTop = WindowRight = WindowBottom = 0;
  CurrentAttribute = kLightGrey;
  StartAttribute = 0;
  PendingScanCode = 0;
  EndOfFileKeyEnabled = false;
  BreakCheckEnabled = true;
  BreakCheckHook = nullptr;
  PreviousBreakCheck = nullptr;
  PreviousExceptionHook = kExceptionHookNotInstalled;

  // The lifecycle: every hook, slot, flag and record; the exit hooks added are released, the
  // module registry and the exceptions' room emptied.
  ExitCode = 0;
  ErrorAddress = 0;
  ExitHook = nullptr;
  while (ExitHookList != nullptr) {
    ExitHookRecord* record = ExitHookList;
    ExitHookList = record->next;
    delete record;
  }
  RuntimeErrorHook = nullptr;
  ErrorExceptionNumber = 0;
  UnhandledExceptionHook = nullptr;
  SystemExceptionConverter = nullptr;
  OutOfMemoryException = nullptr;
  ReportInProgress = false;
  ExceptionHook = nullptr;
  IsTextModeProcess = false;
  ModuleHandle = 0;
  RegisteredModuleCount = 0;
  ExceptionRoomUsed = 0;

  // The file records: IoResult 0, the open modes, the standard records. The I/O check's slot
  // stays as installed.
  IoResult = 0;
  InputOpenMode = 0;
  OutputOpenMode = 0;
  StandardInput = FileVariable{};
  StandardOutput = FileVariable{};
}

}  // namespace qort

#endif  // QORT_TESTS_SUPPORT_RUNTIME_RESET_H_
