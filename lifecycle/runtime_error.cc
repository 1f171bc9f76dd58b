/*
 * Turns a failure kind into an exit code and ends the process with it through FinishProcess.
 * InOutFailure, InvalidPointerFailure and HeapFailure each fix one kind and hand RaiseRuntimeError
 * a code address. FinishProcess calls back into BuildRuntimeErrorText, which reads the globals, so
 * ExitCode and ErrorAddress must be stored first.
 */
#include "lifecycle/runtime_error.h"

#include "lifecycle/line_table.h"
#include "lifecycle/module_registry.h"
#include "lifecycle/termination.h"
#include "platform/doscalls.h"
#include "platform/line_end.h"
#include "services/file_variable.h"

namespace qort {

RuntimeErrorHookFunction RuntimeErrorHook = nullptr;
std::uint32_t ErrorExceptionNumber = 0;

namespace {

constexpr std::uint8_t kFailureKindMask = 0x7F;

}  // namespace

void RaiseRuntimeError(FailureKind kind, CodeAddress errorAddress) {
  // Drops the top bit, for the hook as well: 0x82 is handled as 2.
  kind = static_cast<FailureKind>(static_cast<std::uint8_t>(kind) & kFailureKindMask);
  if (RuntimeErrorHook != nullptr) RuntimeErrorHook(kind, errorAddress);
  // Read before FinishProcess, whose RunExitHooks zeroes IoResult ahead of each hook. With
  // kInOutError, a pending 103 becomes exit code 103 unless an exit hook changes ExitCode.
  std::int32_t number = IoResult;  // stays pending
  if (kind == FailureKind::kOutOfMemory) number = kRuntimeErrorOutOfMemory;
  if (kind == FailureKind::kInvalidPointer) number = kRuntimeErrorInvalidPointer;
  FinishProcess(number, errorAddress);
}

void InOutFailure(CodeAddress callerAddress) {
  RaiseRuntimeError(FailureKind::kInOutError, callerAddress);
}

void InvalidPointerFailure(CodeAddress releaserAddress) {
  RaiseRuntimeError(FailureKind::kInvalidPointer, releaserAddress);
}

// Kept out of line so that the return address is that of this function's own call.
[[gnu::noinline]] void HeapFailure() {
  RaiseRuntimeError(FailureKind::kOutOfMemory,
                    reinterpret_cast<CodeAddress>(__builtin_return_address(0)));
}

void BuildRuntimeErrorText(RuntimeErrorTextBuffer& line) {
  // The line's end is kept room for: however long the file name, the line ends.
  BoundedText<kRuntimeErrorTextCapacity - kTextLineEnd.size()> text;
  text.Append("Runtime error ");
  AppendDecimal(text, ExitCode);
  text.Append(" at ");
  AppendHex(text, ReportedCodeAddress(ErrorAddress), kAddressDigits);
  SourcePosition position;
  // Looked up by the raw ErrorAddress, not by the converted one printed above.
  if (FindSourceLine(ErrorAddress, &position)) {
    text.Append(" (");
    text.Append(position.FileName());
    text.Append('#');
    AppendDecimal(text, position.line);
    text.Append(')');
  }
  if (ErrorExceptionNumber != 0) {
    text.Append(" (Exception ");
    AppendHex(text, ErrorExceptionNumber, kAddressDigits);
    text.Append(')');
  }
  text.Append(" TID=");
  ThreadInfoBlock* thread = nullptr;
  DosGetInfoBlocks(&thread, nullptr);
  const std::uint32_t threadId =
      thread != nullptr && thread->tib_ptib2 != nullptr ? thread->tib_ptib2->tib2_ultid : 1;
  AppendDecimal(text, threadId);
  text.Append('.');
  // The line end is sure to fit only when `line` arrives empty, since this appends.
  line.Append(text.View());
  line.Append(kTextLineEnd);
}

}  // namespace qort
