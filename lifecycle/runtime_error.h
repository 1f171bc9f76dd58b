// Run-time errors: failures that no code of the program handles, identified by a kind. Under
// the base layer a run-time error ends the process with its number as the exit code and a
// one-line report on standard error; the exception layer turns it into an exception.
#ifndef QORT_LIFECYCLE_RUNTIME_ERROR_H_
#define QORT_LIFECYCLE_RUNTIME_ERROR_H_

#include <cstdint>

#include "lifecycle/messages.h"
#include "platform/code_address.h"

namespace qort {

enum class FailureKind : std::uint8_t {
  kInOutError = 0,      // an I/O error is pending
  kOutOfMemory = 1,     // the heap cannot serve an allocation
  kInvalidPointer = 2,  // the heap refuses to release a block
};

// Run-time error numbers of the base layer.
inline constexpr std::int32_t kRuntimeErrorOutOfMemory = 203;
inline constexpr std::int32_t kRuntimeErrorInvalidPointer = 204;
inline constexpr std::int32_t kRuntimeErrorUnhandledException = 217;

// Called first by RaiseRuntimeError; the exception layer's hook does not return.
using RuntimeErrorHookFunction = void (*)(FailureKind kind, CodeAddress errorAddress);
extern RuntimeErrorHookFunction RuntimeErrorHook;

// The system exception number that the run-time error line names; 0 for none.
extern std::uint32_t ErrorExceptionNumber;

// Ends the program for a run-time error found by the service called from `errorAddress`
// (the return address of that call). Does not return.
[[noreturn]] void RaiseRuntimeError(FailureKind kind, CodeAddress errorAddress);

// The run-time errors behind the slots of the services below this layer, which StartRuntime
// fills: a pending I/O error found by CheckIoResult (kind 0), and a block that the program's
// heap never gave out (kind 2). Neither returns.
[[noreturn]] void InOutFailure(CodeAddress callerAddress);
[[noreturn]] void InvalidPointerFailure(CodeAddress releaserAddress);

// The heap's failure to serve a request: the language's allocation failure becomes a
// run-time error of kind 1. Installed as the new-handler at start-up.
[[noreturn]] void HeapFailure();

// The one-line report of a run-time error, from ExitCode, ErrorAddress and
// ErrorExceptionNumber: "Runtime error N at ADDRESS[ (FILE#LINE)][ (Exception NUMBER)]
// TID=T." and the system's line end. At most 255 characters: a longer text is cut in front of
// the line end.
inline constexpr std::size_t kRuntimeErrorTextCapacity = 255;
using RuntimeErrorTextBuffer = BoundedText<kRuntimeErrorTextCapacity>;
void BuildRuntimeErrorText(RuntimeErrorTextBuffer& text);

}  // namespace qort

#endif  // QORT_LIFECYCLE_RUNTIME_ERROR_H_
