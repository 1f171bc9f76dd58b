/*
 * Deals with exceptions that reach the outermost registration. OutermostHandler offers them to the
 * hooks first and passes unwinding calls and the system's own exceptions on. It ends the process
 * for the rest, through an exception object where there is one and otherwise with a number from
 * the fallback table; a signal without an object goes back to the system.
 */
#include "lifecycle/outermost_handler.h"

#include "lifecycle/exception_layer.h"
#include "lifecycle/termination.h"
#include "platform/exception_dispatch.h"
#include "platform/fpu.h"

namespace qort {
namespace {

OutermostRegistration outermostRegistration;
bool outermostRegistered = false;

struct Fallback {
  std::uint32_t exceptionNumber;
  std::int32_t runtimeErrorNumber;
};
// Marks an entry that goes back to the system, so no real runtime error may be 0.
constexpr std::int32_t kLeftToSystem = 0;
constexpr Fallback kFallbackTable[] = {
    {XCPT_ARRAY_BOUNDS_EXCEEDED, 201},   {XCPT_FLOAT_DENORMAL_OPERAND, 209},
    {XCPT_FLOAT_DIVIDE_BY_ZERO, 200},    {XCPT_FLOAT_INEXACT_RESULT, 208},
    {XCPT_FLOAT_INVALID_OPERATION, 207}, {XCPT_FLOAT_OVERFLOW, 205},
    {XCPT_FLOAT_STACK_CHECK, 207},       {XCPT_FLOAT_UNDERFLOW, 206},
    {XCPT_INTEGER_DIVIDE_BY_ZERO, 200},  {XCPT_INTEGER_OVERFLOW, 215},
    {XCPT_PRIVILEGED_INSTRUCTION, 218},  {XCPT_ACCESS_VIOLATION, 216},
    {XCPT_UNABLE_TO_GROW_STACK, 202},    {XCPT_SIGNAL, kLeftToSystem},
};

// Exceptions that are the system's own business.
bool IsLeftToSystem(std::uint32_t number) {
  return number == XCPT_GUARD_PAGE_VIOLATION || number == XCPT_PROCESS_TERMINATE ||
         number == XCPT_ASYNC_PROCESS_TERMINATE || number == XCPT_UNWIND;
}

}  // namespace

ExceptionHookFunction ExceptionHook = nullptr;

ExceptionDisposition RunExceptionHooks(ExceptionReportRecord* report,
                                       ExceptionRegistrationRecord* registration,
                                       ContextRecord* context, void* dispatcherContext) {
  const ExceptionHookFunction remembered = ExceptionHook;
  ExceptionDisposition disposition = XCPT_CONTINUE_SEARCH;
  while (ExceptionHook != nullptr) {
    const ExceptionHookFunction hook = ExceptionHook;
    // Cleared during the call, so an exception inside the hook does not enter it again. A hook can
    // also name a successor: if A sets ExceptionHook to B and returns XCPT_CONTINUE_SEARCH, B runs
    // next, and A is put back at the end.
    ExceptionHook = nullptr;
    disposition = hook(report, registration, context, dispatcherContext);
    if (disposition != XCPT_CONTINUE_SEARCH) break;
  }
  ExceptionHook = remembered;
  return disposition;
}

std::int32_t FallbackRuntimeErrorNumber(std::uint32_t exceptionNumber) {
  for (const Fallback& entry : kFallbackTable) {
    if (entry.exceptionNumber == exceptionNumber) return entry.runtimeErrorNumber;
  }
  return kRuntimeErrorUnhandledException;
}

ExceptionDisposition OutermostHandler(ExceptionReportRecord* report,
                                      ExceptionRegistrationRecord* registration,
                                      ContextRecord* context, void* dispatcherContext) {
  const ExceptionDisposition hooked =
      RunExceptionHooks(report, registration, context, dispatcherContext);
  if (hooked != XCPT_CONTINUE_SEARCH) return hooked;
  if ((report->fHandlerFlags & (EH_UNWINDING | EH_EXIT_UNWIND)) != 0) return XCPT_CONTINUE_SEARCH;
  const std::uint32_t number = report->ExceptionNum;
  if (IsLeftToSystem(number)) return XCPT_CONTINUE_SEARCH;

  ResetFloatingPointUnit(kFloatingPointControlWord);
  DosUnwindException(registration, report);

  RootObject* object = nullptr;
  CodeAddress address = 0;
  // For the language's own exceptions ExceptionInfo holds the code address in [0] and the object
  // in [1]. A system exception becomes an object only if a converter is set, and the converter may
  // still give null.
  if (number == LanguageExceptionNumber) {
    object = reinterpret_cast<RootObject*>(report->ExceptionInfo[1]);
    address = report->ExceptionInfo[0];
  } else if (SystemExceptionConverter != nullptr) {
    object = SystemExceptionConverter(report);
    address = report->ExceptionAddress;
  }
  if (object != nullptr) {
    if (UnhandledExceptionHook != nullptr) UnhandledExceptionHook(object, address);
    // The code relies on FinishProcess not returning, here and at the end of the function.
    FinishProcess(kRuntimeErrorUnhandledException, address);
  }

  const std::int32_t runtimeError = FallbackRuntimeErrorNumber(number);
  if (runtimeError == kLeftToSystem) return XCPT_CONTINUE_SEARCH;
  // Keeps the exact exception, since several share one runtime error: 200 stands for division by
  // zero in both integers and floating point.
  ErrorExceptionNumber = number;
  FinishProcess(runtimeError, report->ExceptionAddress);
}

void RegisterOutermostHandler(std::uintptr_t framePointer) {
  // A second call changes nothing, even with another frame pointer.
  if (outermostRegistered) return;
  outermostRegistered = true;
  outermostRegistration.framePointer = framePointer;
  outermostRegistration.record.ExceptionHandler = OutermostHandler;
  DosSetExceptionHandler(&outermostRegistration.record);
}

}  // namespace qort
