// Run-time errors: failures that no code of the program handles, identified by a kind.
#ifndef QORT_LIFECYCLE_RUNTIME_ERROR_H_
#define QORT_LIFECYCLE_RUNTIME_ERROR_H_

#include <cstdint>

namespace qort {

using CodeAddress = std::uintptr_t;

enum class FailureKind : std::uint8_t {
  kInOutError = 0,      // an I/O error is pending
  kOutOfMemory = 1,     // the heap cannot serve an allocation
  kInvalidPointer = 2,  // the heap refuses to release a block
};

// Ends the program for a run-time error found by the service called from `errorAddress`
// (the return address of that call). Does not return.
[[noreturn]] void RaiseRuntimeError(FailureKind kind, CodeAddress errorAddress);

}  // namespace qort

#endif  // QORT_LIFECYCLE_RUNTIME_ERROR_H_
