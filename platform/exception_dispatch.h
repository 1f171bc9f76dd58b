// The system's exception dispatch: a chain of registration records per thread, newest first,
// whose head is the first word of the thread information block (tib_pexchain). Raising an
// exception offers its report to the registered handlers in turn; unwinding calls the handlers
// registered after a given record once more, flagged EH_UNWINDING, and takes them off the
// chain. Everything here is plain calls over that chain, so it works the same from a signal
// handler (no allocation, no lock) and in a test on the in-memory control program.
#ifndef QORT_PLATFORM_EXCEPTION_DISPATCH_H_
#define QORT_PLATFORM_EXCEPTION_DISPATCH_H_

#include "platform/doscalls.h"
#include "platform/xcpt.h"

namespace qort {

// What DosRaiseException gives when no handler took the exception.
inline constexpr ApiRet ERROR_EXCEPTION_NOT_HANDLED = 0xFFFF;
// Raised when a handler tries to go on after an exception flagged EH_NONCONTINUABLE.
inline constexpr std::uint32_t XCPT_NONCONTINUABLE_EXCEPTION = 0xC0000024;

// The head of the current thread's chain (null: empty), and putting a record in front.
ExceptionRegistrationRecord* ExceptionChainHead();
void SetExceptionChainHead(ExceptionRegistrationRecord* head);

// Makes `record` the newest registration; its prev_structure gets the chain's head.
void DosSetExceptionHandler(ExceptionRegistrationRecord* record);
// Takes `record` off the chain when it is the newest registration.
void DosUnsetExceptionHandler(ExceptionRegistrationRecord* record);

// Offers `report` to the registered handlers, newest first, until one answers
// XCPT_CONTINUE_EXECUTION; `context` is the processor state at the exception, or null. Gives
// NO_ERROR when a handler dismissed the exception (the interrupted code may go on), otherwise
// ERROR_EXCEPTION_NOT_HANDLED. A handler that dismisses an exception flagged EH_NONCONTINUABLE
// raises XCPT_NONCONTINUABLE_EXCEPTION in its place (once), and the exception counts as not
// handled.
ApiRet DispatchException(ExceptionReportRecord* report, ContextRecord* context);
// The same for an exception that the program raises itself (no processor context).
ApiRet DosRaiseException(ExceptionReportRecord* report);

// Calls every handler registered after `target` (newest first) with `report` flagged
// EH_UNWINDING, taking each off the chain before it is called; with `target` null the whole
// chain is unwound, flagged EH_UNWINDING | EH_EXIT_UNWIND. The unwinding resumes by returning
// to the caller: the one handler that unwinds (the outermost) ends the process afterwards, so
// the frames of the unwound blocks are never needed again.
void DosUnwindException(ExceptionRegistrationRecord* target, ExceptionReportRecord* report);

}  // namespace qort

#endif  // QORT_PLATFORM_EXCEPTION_DISPATCH_H_
