// The system's exception records and numbers, as the exception dispatch hands them to a
// handler: a report of what happened, the handler's registration record, the processor
// context and the dispatcher's own context.
#ifndef QORT_PLATFORM_XCPT_H_
#define QORT_PLATFORM_XCPT_H_

#include <cstdint>

namespace qort {

inline constexpr std::uint32_t kMaximumExceptionParameters = 4;

struct ExceptionReportRecord {
  std::uint32_t ExceptionNum;
  std::uint32_t fHandlerFlags;
  ExceptionReportRecord* NestedExceptionReportRecord;
  std::uintptr_t ExceptionAddress;
  std::uint32_t cParameters;
  std::uintptr_t ExceptionInfo[kMaximumExceptionParameters];
};

struct ExceptionRegistrationRecord;

// The processor state at the exception; on POSIX the signal's ucontext_t, or null.
struct ContextRecord {
  void* platformContext;
};

// A handler's answer to the dispatch.
using ExceptionDisposition = std::uint32_t;
inline constexpr ExceptionDisposition XCPT_CONTINUE_SEARCH = 0;
inline constexpr ExceptionDisposition XCPT_CONTINUE_EXECUTION = 0xFFFFFFFF;

using ExceptionHandler = ExceptionDisposition (*)(ExceptionReportRecord* report,
                                                  ExceptionRegistrationRecord* registration,
                                                  ContextRecord* context, void* dispatcherContext);

struct ExceptionRegistrationRecord {
  ExceptionRegistrationRecord* prev_structure;
  qort::ExceptionHandler ExceptionHandler;
};

// fHandlerFlags.
inline constexpr std::uint32_t EH_NONCONTINUABLE = 0x1;
inline constexpr std::uint32_t EH_UNWINDING = 0x2;
inline constexpr std::uint32_t EH_EXIT_UNWIND = 0x4;

// Exception numbers.
inline constexpr std::uint32_t XCPT_GUARD_PAGE_VIOLATION = 0x80000001;
inline constexpr std::uint32_t XCPT_BREAKPOINT = 0x80000003;
inline constexpr std::uint32_t XCPT_UNABLE_TO_GROW_STACK = 0x80010001;
inline constexpr std::uint32_t XCPT_ACCESS_VIOLATION = 0xC0000005;
inline constexpr std::uint32_t XCPT_ILLEGAL_INSTRUCTION = 0xC000001C;
inline constexpr std::uint32_t XCPT_UNWIND = 0xC0000026;
inline constexpr std::uint32_t XCPT_ARRAY_BOUNDS_EXCEEDED = 0xC0000093;
inline constexpr std::uint32_t XCPT_FLOAT_DENORMAL_OPERAND = 0xC0000094;
inline constexpr std::uint32_t XCPT_FLOAT_DIVIDE_BY_ZERO = 0xC0000095;
inline constexpr std::uint32_t XCPT_FLOAT_INEXACT_RESULT = 0xC0000096;
inline constexpr std::uint32_t XCPT_FLOAT_INVALID_OPERATION = 0xC0000097;
inline constexpr std::uint32_t XCPT_FLOAT_OVERFLOW = 0xC0000098;
inline constexpr std::uint32_t XCPT_FLOAT_STACK_CHECK = 0xC0000099;
inline constexpr std::uint32_t XCPT_FLOAT_UNDERFLOW = 0xC000009A;
inline constexpr std::uint32_t XCPT_INTEGER_DIVIDE_BY_ZERO = 0xC000009B;
inline constexpr std::uint32_t XCPT_INTEGER_OVERFLOW = 0xC000009C;
inline constexpr std::uint32_t XCPT_PRIVILEGED_INSTRUCTION = 0xC000009D;
inline constexpr std::uint32_t XCPT_PROCESS_TERMINATE = 0xC0010001;
inline constexpr std::uint32_t XCPT_ASYNC_PROCESS_TERMINATE = 0xC0010002;
inline constexpr std::uint32_t XCPT_SIGNAL = 0xC0010003;

// ExceptionInfo[0] of XCPT_SIGNAL.
inline constexpr std::uintptr_t XCPT_SIGNAL_INTR = 1;
inline constexpr std::uintptr_t XCPT_SIGNAL_KILLPROC = 3;
inline constexpr std::uintptr_t XCPT_SIGNAL_BREAK = 4;

// ExceptionInfo[0] of XCPT_ACCESS_VIOLATION: the kind of access.
inline constexpr std::uintptr_t XCPT_UNKNOWN_ACCESS = 0x0;
inline constexpr std::uintptr_t XCPT_READ_ACCESS = 0x1;
inline constexpr std::uintptr_t XCPT_WRITE_ACCESS = 0x2;
inline constexpr std::uintptr_t XCPT_EXECUTE_ACCESS = 0x4;

}  // namespace qort

#endif  // QORT_PLATFORM_XCPT_H_
