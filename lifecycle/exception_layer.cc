/*
 * Failures reach exception objects here by two routes. A run-time error comes in through its hook,
 * gets an object chosen by its kind and is raised through ThrowException into the system's
 * dispatch. A system exception is already being dispatched, so the converter only builds the
 * matching object and returns it. Both routes depend on InstallExceptionLayer having set the
 * hooks. When no object can be made, the hook returns or the converter yields null, which leaves
 * the outcome to the caller.
 */
#include "lifecycle/exception_layer.h"

#include "lifecycle/exception_report.h"
#include "lifecycle/module_registry.h"
#include "lifecycle/termination.h"
#include "platform/error_meaning.h"
#include "platform/exception_dispatch.h"
#include "services/file_variable.h"

namespace qort {

UnhandledExceptionHookFunction UnhandledExceptionHook = nullptr;
SystemExceptionConverterFunction SystemExceptionConverter = nullptr;
EOutOfMemory* OutOfMemoryException = nullptr;

namespace {

// The message of an I/O error number, by what the system means by it; 0 for a number that
// has no text of its own.
std::uint16_t InOutMessageOf(std::int32_t number) {
  // The meaning is looked up first because the same number differs between systems: 5 is a refused
  // access on Windows but EIO on Linux, which has no text here and gives 0.
  switch (MeaningOfErrorNumber(number)) {
    case ErrorMeaning::kFileNotFound:
      return kMessageFileNotFound;
    case ErrorMeaning::kInvalidFileName:
      return kMessageInvalidFileName;
    case ErrorMeaning::kTooManyOpenFiles:
      return kMessageTooManyOpenFiles;
    case ErrorMeaning::kAccessDenied:
      return kMessageFileAccessDenied;
    case ErrorMeaning::kDiskFull:
      return kMessageDiskFull;
    case ErrorMeaning::kOther:
      break;
  }
  return 0;
}

// A system exception's class and message.
struct Conversion {
  std::uint32_t exceptionNumber;
  const ClassRecord* classRecord;
  std::uint16_t message;
};
// Several numbers may share a class and message, as the three invalid-operation entries do. Access
// violations are absent because their message needs values from the report.
constexpr Conversion kConversions[] = {
    {XCPT_INTEGER_DIVIDE_BY_ZERO, &EDivByZeroClass, kMessageDivByZero},
    {XCPT_ARRAY_BOUNDS_EXCEEDED, &ERangeErrorClass, kMessageRangeError},
    {XCPT_INTEGER_OVERFLOW, &EIntOverflowClass, kMessageIntOverflow},
    {XCPT_FLOAT_INVALID_OPERATION, &EInvalidOpClass, kMessageInvalidOp},
    {XCPT_FLOAT_INEXACT_RESULT, &EInvalidOpClass, kMessageInvalidOp},
    {XCPT_FLOAT_STACK_CHECK, &EInvalidOpClass, kMessageInvalidOp},
    {XCPT_FLOAT_DIVIDE_BY_ZERO, &EZeroDivideClass, kMessageZeroDivide},
    {XCPT_FLOAT_OVERFLOW, &EOverflowClass, kMessageOverflow},
    {XCPT_FLOAT_UNDERFLOW, &EUnderflowClass, kMessageUnderflow},
    {XCPT_FLOAT_DENORMAL_OPERAND, &EUnderflowClass, kMessageUnderflow},
    {XCPT_PRIVILEGED_INSTRUCTION, &EPrivilegeClass, kMessagePrivilege},
    {XCPT_SIGNAL, &EControlCClass, kMessageControlC},
    {XCPT_UNABLE_TO_GROW_STACK, &EStackOverflowClass, kMessageStackOverflow},
};

}  // namespace

void InstallExceptionLayer() {
  // The object is made ahead of need, since an exhausted heap may have no room for one later. A
  // repeated call keeps it, and tries again if the earlier attempt left null.
  if (OutOfMemoryException == nullptr) {
    OutOfMemoryException = MakeException<EOutOfMemory>(EOutOfMemoryClass);
    if (OutOfMemoryException != nullptr) {
      OutOfMemoryException->MessageText.Append(LoadMessage(kMessageOutOfMemory));
    }
  }
  RuntimeErrorHook = ExceptionLayerRuntimeErrorHook;
  UnhandledExceptionHook = ExceptionLayerUnhandledExceptionHook;
  SystemExceptionConverter = ExceptionLayerSystemExceptionConverter;
}

EInOutError* MakeInOutError() {
  EInOutError* error = MakeException<EInOutError>(EInOutErrorClass);
  if (error == nullptr) return nullptr;
  const std::int32_t number = IoResult;
  if (const std::uint16_t message = InOutMessageOf(number); message != 0) {
    error->MessageText.Append(LoadMessage(message));
  } else {
    FormatMessage(error->MessageText, LoadMessage(kMessageInOutError), {number});
  }
  // The object keeps the system's number even when the message came from its meaning. IoResult is
  // cleared only now, so the early return above loses nothing.
  error->IoErrorNumber = number;
  IoResult = 0;
  return error;
}

void ExceptionLayerRuntimeErrorHook(FailureKind kind, CodeAddress address) {
  RootObject* object = nullptr;
  switch (kind) {
    case FailureKind::kOutOfMemory:
      object = OutOfMemoryException;
      break;
    case FailureKind::kInvalidPointer: {
      Exception* error = MakeException<Exception>(EInvalidPointerClass);
      if (error != nullptr) error->MessageText.Append(LoadMessage(kMessageInvalidPointer));
      object = error;
      break;
    }
    // Every kind without a case of its own is treated as an I/O error and consumes IoResult.
    default:
      object = MakeInOutError();
      break;
  }
  // Without room for an object the base layer ends the process.
  if (object != nullptr) ThrowException(object, address);
}

void ExceptionLayerUnhandledExceptionHook(RootObject* object, CodeAddress address) {
  // The report must come before EndProgram, so that output from an exit hook follows it.
  ShowExceptionReport(address, object);
  EndProgram(kExceptionExitCode);
}

RootObject* ExceptionLayerSystemExceptionConverter(const ExceptionReportRecord* report) {
  const std::uint32_t number = report->ExceptionNum;
  if (number == XCPT_ACCESS_VIOLATION) {
    Exception* error = MakeException<Exception>(EAccessViolationClass);
    if (error == nullptr) return nullptr;
    // The first parameter holds the access flags and the second the data address; anything without
    // the write flag is worded as a read.
    const bool write = (report->ExceptionInfo[0] & XCPT_WRITE_ACCESS) != 0;
    FormatMessage(error->MessageText, LoadMessage(kMessageAccessViolation),
                  {ReportedCodeAddress(report->ExceptionAddress),
                   LoadMessage(write ? kMessageWrite : kMessageRead), report->ExceptionInfo[1]});
    return error;
  }
  for (const Conversion& conversion : kConversions) {
    if (conversion.exceptionNumber != number) continue;
    Exception* error = MakeException<Exception>(*conversion.classRecord);
    if (error != nullptr) error->MessageText.Append(LoadMessage(conversion.message));
    return error;
  }
  // Numbers outside the table keep their identity in the text: 0xC000001C gives "External
  // exception C000001C."
  EExternalException* error = MakeException<EExternalException>(EExternalExceptionClass);
  if (error == nullptr) return nullptr;
  FormatMessage(error->MessageText, LoadMessage(kMessageExternalException), {number});
  // Only the pointer is stored, so it is valid no longer than the caller's report.
  error->SystemReport = report;
  return error;
}

void ThrowException(RootObject* object, CodeAddress address) {
  ExceptionReportRecord report{};
  report.ExceptionNum = LanguageExceptionNumber;
  report.fHandlerFlags = EH_NONCONTINUABLE;
  report.NestedExceptionReportRecord = nullptr;
  report.ExceptionAddress = address;
  report.cParameters = 2;
  // The object travels only as the second parameter, and cParameters must count both.
  report.ExceptionInfo[0] = address;
  report.ExceptionInfo[1] = reinterpret_cast<std::uintptr_t>(object);
  DosRaiseException(&report);
  // The exception cannot be continued; a handler that tried leaves it to the end here.
  FinishProcess(kRuntimeErrorUnhandledException, address);
}

}  // namespace qort
