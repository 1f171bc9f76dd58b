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

namespace {

// Every end goes through here; a run-time error writes its line after the hooks, whether or
// not the place of the failure is known (an address of 0 is shown as it is).
[[noreturn]] void Finish(std::int32_t exitCode, CodeAddress errorAddress, bool runtimeError) {
  ExitCode = exitCode;
  ErrorAddress = errorAddress;
  RunExitHooks();
  if (runtimeError) {
    RuntimeErrorTextBuffer text;
    BuildRuntimeErrorText(text);
    std::uint32_t written = 0;
    DosWrite(kStandardErrorHandle, text.View().data(),
             static_cast<std::uint32_t>(text.View().size()), &written);
  }
  DosExit(EXIT_PROCESS, static_cast<std::uint32_t>(ExitCode));
}

}  // namespace

void FinishProcess(std::int32_t exitCode, CodeAddress errorAddress) {
  Finish(exitCode, errorAddress, true);
}

void EndProgram(std::int32_t exitCode) {
  Finish(exitCode, 0, false);
}

}  // namespace qort
