// The main thread's outermost exception handler: the oldest registration on its chain, so it
// meets every exception that no protected block took. It offers the exception to the
// ExceptionHook slot first. Then it unwinds the protected blocks, whose clean-ups run, and
// ends the program. The end is the exception report when the exception layer has an object
// for the exception, otherwise a run-time error from the fallback table.
//
// The ExceptionHook protocol, which the outermost exception handler follows:
//   1. It remembers the slot's content, then repeatedly takes the hook in the slot (stopping
//      when the slot is empty), empties the slot and calls the hook with the exception's four
//      arguments.
//   2. A non-zero disposition ends the search: the slot gets back the remembered content, and
//      that disposition is the handler's answer.
//   3. A zero disposition (XCPT_CONTINUE_SEARCH) goes on with whatever the hook left in the
//      slot: its predecessor, which every hook puts back before it returns.
//   4. When the slot is empty, it gets back the remembered content and the exception takes
//      its ordinary course.
// Because the slot is emptied before a hook runs, an exception raised inside a hook does not
// call that hook again. Everything here runs on the program's one thread, inside the
// exception handling when a signal arrives; nothing is locked.
#ifndef QORT_LIFECYCLE_OUTERMOST_HANDLER_H_
#define QORT_LIFECYCLE_OUTERMOST_HANDLER_H_

#include <cstdint>

#include "platform/xcpt.h"

namespace qort {

// An exception hook: the four arguments of an exception handler, and its disposition.
using ExceptionHookFunction = ExceptionHandler;

// The slot that the run-time exception handling consults before anything else; null when
// empty.
extern ExceptionHookFunction ExceptionHook;

// Offers the exception to the hooks in the slot as the protocol above says; gives the first
// non-zero disposition, or 0 (XCPT_CONTINUE_SEARCH) when every hook declined.
ExceptionDisposition RunExceptionHooks(ExceptionReportRecord* report,
                                       ExceptionRegistrationRecord* registration,
                                       ContextRecord* context, void* dispatcherContext);

// The handler's registration: the system's record and the frame pointer at registration.
struct OutermostRegistration {
  ExceptionRegistrationRecord record;
  std::uintptr_t framePointer;
};

ExceptionDisposition OutermostHandler(ExceptionReportRecord* report,
                                      ExceptionRegistrationRecord* registration,
                                      ContextRecord* context, void* dispatcherContext);

// Puts OutermostHandler on the current thread's chain (once). Its record lives in static
// storage: it stays registered for the whole life of the process.
void RegisterOutermostHandler(std::uintptr_t framePointer);

// The run-time error number of a system exception under the base layer; 0 leaves the
// exception to the system.
std::int32_t FallbackRuntimeErrorNumber(std::uint32_t exceptionNumber);

}  // namespace qort

#endif  // QORT_LIFECYCLE_OUTERMOST_HANDLER_H_
