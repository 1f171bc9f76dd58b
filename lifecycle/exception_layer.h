// The exception layer, installed by UtilityStartup: run-time errors and system exceptions
// become exception objects, and an object that nothing handles is shown in the exception
// report before the program ends with exit code 1.
#ifndef QORT_LIFECYCLE_EXCEPTION_LAYER_H_
#define QORT_LIFECYCLE_EXCEPTION_LAYER_H_

#include <cstdint>

#include "lifecycle/exceptions.h"
#include "lifecycle/runtime_error.h"
#include "platform/xcpt.h"

namespace qort {

// The exception number under which ThrowException raises the program's own exceptions.
inline constexpr std::uint32_t LanguageExceptionNumber = 0x0EEDFACE;
// The exit code after an exception report.
inline constexpr std::int32_t kExceptionExitCode = 1;

using UnhandledExceptionHookFunction = void (*)(RootObject* object, CodeAddress address);
using SystemExceptionConverterFunction = RootObject* (*)(const ExceptionReportRecord* report);

// Null until the layer is installed.
extern UnhandledExceptionHookFunction UnhandledExceptionHook;
extern SystemExceptionConverterFunction SystemExceptionConverter;
extern EOutOfMemory* OutOfMemoryException;

// Makes OutOfMemoryException and fills RuntimeErrorHook, UnhandledExceptionHook and
// SystemExceptionConverter.
void InstallExceptionLayer();

// The layer's hooks.
void ExceptionLayerRuntimeErrorHook(FailureKind kind, CodeAddress address);
void ExceptionLayerUnhandledExceptionHook(RootObject* object, CodeAddress address);
RootObject* ExceptionLayerSystemExceptionConverter(const ExceptionReportRecord* report);

// An EInOutError for the pending IoResult, which it takes over and clears. Null when no room
// is left for the object (the number then stays pending).
EInOutError* MakeInOutError();

// Hands `object`, raised at `address`, to the system's exception dispatch.
[[noreturn]] void ThrowException(RootObject* object, CodeAddress address);

}  // namespace qort

#endif  // QORT_LIFECYCLE_EXCEPTION_LAYER_H_
