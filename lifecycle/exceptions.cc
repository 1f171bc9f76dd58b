#include "lifecycle/exceptions.h"

#include <atomic>

namespace qort {

// The initializers are constant addresses, so the tree stands before any dynamic initializer runs.
const ClassRecord RootObjectClass = {"RootObject", nullptr};
const ClassRecord ExceptionClass = {"Exception", &RootObjectClass};
const ClassRecord EOutOfMemoryClass = {"EOutOfMemory", &ExceptionClass};
const ClassRecord EInOutErrorClass = {"EInOutError", &ExceptionClass};
const ClassRecord EIntErrorClass = {"EIntError", &ExceptionClass};
const ClassRecord EDivByZeroClass = {"EDivByZero", &EIntErrorClass};
const ClassRecord ERangeErrorClass = {"ERangeError", &EIntErrorClass};
const ClassRecord EIntOverflowClass = {"EIntOverflow", &EIntErrorClass};
const ClassRecord EMathErrorClass = {"EMathError", &ExceptionClass};
const ClassRecord EInvalidOpClass = {"EInvalidOp", &EMathErrorClass};
const ClassRecord EZeroDivideClass = {"EZeroDivide", &EMathErrorClass};
const ClassRecord EOverflowClass = {"EOverflow", &EMathErrorClass};
const ClassRecord EUnderflowClass = {"EUnderflow", &EMathErrorClass};
const ClassRecord EInvalidPointerClass = {"EInvalidPointer", &ExceptionClass};
const ClassRecord EAccessViolationClass = {"EAccessViolation", &ExceptionClass};
const ClassRecord EPrivilegeClass = {"EPrivilege", &ExceptionClass};
const ClassRecord EStackOverflowClass = {"EStackOverflow", &ExceptionClass};
const ClassRecord EControlCClass = {"EControlC", &ExceptionClass};
const ClassRecord EExternalExceptionClass = {"EExternalException", &ExceptionClass};
const ClassRecord EConvertErrorClass = {"EConvertError", &ExceptionClass};

namespace {

// Room for the objects of one failure and of a few failures inside its handling; the process
// ends with the first report, so the room is never given back.
constexpr std::size_t kExceptionRoomSize = 8 * sizeof(EExternalException);
alignas(std::max_align_t) unsigned char exceptionRoom[kExceptionRoomSize];

// Rounds up to the next multiple of the strictest alignment: where that is 16, 17 gives 32 and 16
// stays 16.
constexpr std::size_t RoundUp(std::size_t size) {
  return (size + alignof(std::max_align_t) - 1) / alignof(std::max_align_t) *
         alignof(std::max_align_t);
}

}  // namespace

std::size_t ExceptionRoomUsed = 0;

bool IsInstanceOf(const RootObject* object, const ClassRecord& ancestor) {
  if (object == nullptr) return false;
  for (const ClassRecord* record = object->classRecord; record != nullptr; record = record->base) {
    if (record == &ancestor) return true;
  }
  return false;
}

void* AllocateExceptionRoom(std::size_t size) {
  const std::size_t needed = RoundUp(size);
  if (needed > kExceptionRoomSize - ExceptionRoomUsed) return nullptr;
  void* room = exceptionRoom + ExceptionRoomUsed;
  ExceptionRoomUsed += needed;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  return room;
}

}  // namespace qort
