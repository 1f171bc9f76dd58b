// The exception classes. Every object knows its class, and every class its name and its base,
// through a class record; nothing here has virtual functions or owns memory. Objects are made
// in fixed static room (MakeException), because some are made inside a signal handler, and
// none is ever released: an exception that reaches the outermost handler ends the process.
#ifndef QORT_LIFECYCLE_EXCEPTIONS_H_
#define QORT_LIFECYCLE_EXCEPTIONS_H_

#include <cstddef>
#include <cstdint>
#include <new>
#include <string_view>

#include "lifecycle/messages.h"
#include "platform/xcpt.h"

namespace qort {

struct ClassRecord {
  const char* name;
  const ClassRecord* base;  // null for the root object type
};

// The root object type of the class model.
struct RootObject {
  const ClassRecord* classRecord;
};

// True when `object`'s class is `ancestor` or derives from it.
bool IsInstanceOf(const RootObject* object, const ClassRecord& ancestor);

// MessageText holds a short text; a longer one is cut at its end.
inline constexpr std::size_t kMessageTextCapacity = 255;
using MessageTextBuffer = BoundedText<kMessageTextCapacity>;

extern const ClassRecord RootObjectClass;
extern const ClassRecord ExceptionClass;
extern const ClassRecord EOutOfMemoryClass;
extern const ClassRecord EInOutErrorClass;
extern const ClassRecord EIntErrorClass;
extern const ClassRecord EDivByZeroClass;
extern const ClassRecord ERangeErrorClass;
extern const ClassRecord EIntOverflowClass;
extern const ClassRecord EMathErrorClass;
extern const ClassRecord EInvalidOpClass;
extern const ClassRecord EZeroDivideClass;
extern const ClassRecord EOverflowClass;
extern const ClassRecord EUnderflowClass;
extern const ClassRecord EInvalidPointerClass;
extern const ClassRecord EAccessViolationClass;
extern const ClassRecord EPrivilegeClass;
extern const ClassRecord EStackOverflowClass;
extern const ClassRecord EControlCClass;
extern const ClassRecord EExternalExceptionClass;
extern const ClassRecord EConvertErrorClass;

struct Exception : RootObject {
  MessageTextBuffer MessageText;
};

// No object is ever released (see above), so releaseFlag stays false and nothing reads it.
struct EOutOfMemory : Exception {
  bool releaseFlag = false;
};

struct EInOutError : Exception {
  std::int32_t IoErrorNumber = 0;
};

struct EExternalException : Exception {
  const ExceptionReportRecord* SystemReport = nullptr;
};

// Every other class of the tree adds no field of its own: an Exception of that class.

// Makes an exception of `classRecord` (one of the classes above whose object is `Object`) in
// the static room, with an empty message. Gives null when the room is used up.
template <typename Object>
Object* MakeException(const ClassRecord& classRecord);

// The raw room: `size` bytes aligned for any exception, or null when used up.
void* AllocateExceptionRoom(std::size_t size);
// The bytes of the room handed out so far, from its start.
extern std::size_t ExceptionRoomUsed;

template <typename Object>
Object* MakeException(const ClassRecord& classRecord) {
  void* room = AllocateExceptionRoom(sizeof(Object));
  if (room == nullptr) return nullptr;
  Object* object = new (room) Object();
  object->classRecord = &classRecord;
  return object;
}

}  // namespace qort

#endif  // QORT_LIFECYCLE_EXCEPTIONS_H_
