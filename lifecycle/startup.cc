#include "lifecycle/startup.h"

#include <new>

#include "lifecycle/exception_layer.h"
#include "lifecycle/outermost_handler.h"
#include "lifecycle/runtime_error.h"
#include "lifecycle/termination.h"
#include "platform/fpu.h"
#include "platform/processor_faults.h"
#include "platform/program_heap.h"
#include "services/file_variable.h"

namespace qort {

HModule ModuleHandle = 0;
bool IsTextModeProcess = false;

void InstallRuntimeErrorSlots() {
  std::set_new_handler(HeapFailure);
  IoCheckFailure = InOutFailure;
  InvalidRelease = InvalidPointerFailure;
}

void StartRuntime(std::uint32_t stackSize, const ModuleRecord& module) {
  // The outermost handler goes first, before the first call that could fail: the heap's
  // failure, a processor fault.
  const auto frame = reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0));
  RegisterOutermostHandler(frame);
  InstallRuntimeErrorSlots();
  InstallProcessorFaultHandlers();

  ThreadInfoBlock* thread = nullptr;
  DosGetInfoBlocks(&thread, nullptr);
  if (thread != nullptr) {
    // Where the system gives no stack end, the stack's upper end is where we stand.
    if (thread->tib_pstacklimit == nullptr) thread->tib_pstacklimit = __builtin_frame_address(0);
    thread->tib_pstack = static_cast<char*>(thread->tib_pstacklimit) - stackSize;
  }

  // Thread variables are the language's own; the system hands the main thread's block over
  // zeroed, and IoResult starts at 0 all the same.
  RegisterModule(&module);
  IoResult = 0;

  ProcessInfoBlock* process = nullptr;
  DosGetInfoBlocks(nullptr, &process);
  if (process != nullptr) {
    ModuleHandle = process->pib_hmte;
    IsTextModeProcess = process->pib_ultype < PT_PM;
  }
}

void OpenStandardFiles() {
  BindFileName(StandardInput, {});
  OpenFileForInput(StandardInput);
  BindFileName(StandardOutput, {});
  OpenFileForOutput(StandardOutput);
  ExitHook = CloseStandardFiles;
  ResetFloatingPointUnit(kFloatingPointControlWord);
}

void UtilityStartup() {
  // No desktop library is bound on this platform, so nothing is added to release them.
  InstallExceptionLayer();
}

}  // namespace qort
