// The main thread's outermost exception handler: the oldest registration on its chain, so it
// meets every exception that no protected block took. It offers the exception to the
// ExceptionHook slot first, unwinds the protected blocks (their clean-ups run), and then ends
// the program: with the exception report when the exception layer has an object for it,
// otherwise with a run-time error from the fallback table.
#ifndef QORT_LIFECYCLE_OUTERMOST_HANDLER_H_
#define QORT_LIFECYCLE_OUTERMOST_HANDLER_H_

#include <cstdint>

#include "platform/xcpt.h"

namespace qort {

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
