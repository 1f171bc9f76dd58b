/*
 * Drains the exit hooks, then reports and exits. RunExitHooks looks only at the ExitHook slot,
 * which NextListedExitHook refills from its record before it runs a listed hook. ExitCode and
 * ErrorAddress are globals that hooks can still change before the report.
 */
#include "lifecycle/termination.h"

#include "lifecycle/runtime_error.h"
#include "platform/doscalls.h"
#include "services/file_variable.h"

namespace qort {

std::int32_t ExitCode = 0;
CodeAddress ErrorAddress = 0;
ExitHookFunction ExitHook = nullptr;
ExitHookRecord* ExitHookList = nullptr;

void AddExitHook(ExitHookFunction hook) {
  ExitHookList = new ExitHookRecord{ExitHookList, ExitHook, hook};
  ExitHook = NextListedExitHook;
}

void NextListedExitHook() {
  ExitHookRecord* record = ExitHookList;
  if (record == nullptr) return;
  ExitHookList = record->next;
  ExitHook = record->savedHook;
  // Copied so that the record can be freed before the call: a hook may end the process and not
  // return.
  const ExitHookFunction hook = record->hook;
  delete record;
  hook();
}

void RunExitHooks() {
  while (ExitHook != nullptr) {
    const ExitHookFunction hook = ExitHook;
    // Emptied first, so a hook that calls FinishProcess again resumes with the remaining hooks
    // instead of itself.
    ExitHook = nullptr;
    IoResult = 0;
    hook();
  }
}

void CloseStandardFiles() {
  CloseFile(StandardInput);
  CloseFile(StandardOutput);
}

void FinishProcess(std::int32_t exitCode, CodeAddress errorAddress) {
  ExitCode = exitCode;
  ErrorAddress = errorAddress;
  RunExitHooks();
  // A hook may have zeroed it, which suppresses the report.
  if (ErrorAddress != 0) {
    RuntimeErrorTextBuffer text;
    BuildRuntimeErrorText(text);
    std::uint32_t written = 0;
    DosWrite(kStandardErrorHandle, text.View().data(),
             static_cast<std::uint32_t>(text.View().size()), &written);
  }
  DosExit(EXIT_PROCESS, static_cast<std::uint32_t>(ExitCode));
}

void EndProgram(std::int32_t exitCode) {
  FinishProcess(exitCode, 0);
}

}  // namespace qort
