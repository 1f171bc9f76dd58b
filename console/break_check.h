// The console's share in Ctrl-C and Ctrl-Break: the break check that decides whether such an
// interruption is dismissed, and the exception hook through which signal exceptions reach it
// (the slot and its protocol: lifecycle/outermost_handler.h).
#ifndef QORT_CONSOLE_BREAK_CHECK_H_
#define QORT_CONSOLE_BREAK_CHECK_H_

#include <cstdint>

#include "lifecycle/outermost_handler.h"
#include "platform/xcpt.h"

namespace qort {

// A break check: true means dismiss the interruption.
using BreakCheckFunction = bool (*)();

// The marker in PreviousExceptionHook: the interrupt hook is not installed yet.
inline constexpr std::uintptr_t kExceptionHookNotInstalled = ~std::uintptr_t{0};

// When true, the console's break check does not dismiss Ctrl-C and Ctrl-Break.
extern bool BreakCheckEnabled;
// The program-wide break check that InterruptHook consults, and what it held before.
extern BreakCheckFunction BreakCheckHook;
extern BreakCheckFunction PreviousBreakCheck;
// What ExceptionHook held when InterruptHook was installed (as an address; null for none),
// or kExceptionHookNotInstalled.
extern std::uintptr_t PreviousExceptionHook;

// The console's break check: an earlier check that dismisses wins; otherwise it dismisses
// only when BreakCheckEnabled is false.
bool BreakCheck();

// The console's exception hook: dismisses (XCPT_CONTINUE_EXECUTION) a Ctrl-C or Ctrl-Break
// signal exception that BreakCheckHook dismisses, declines (XCPT_CONTINUE_SEARCH) every other
// exception, kill requests included; puts its predecessor back into ExceptionHook either way.
ExceptionDisposition InterruptHook(ExceptionReportRecord* report,
                                   ExceptionRegistrationRecord* registration,
                                   ContextRecord* context, void* dispatcherContext);

// The start-up's break handling calls these two in this order. BreakCheck becomes the
// program's break check (once: a second call keeps the first one's predecessor).
void InstallBreakCheck();
// Takes the signal focus, so that Ctrl-C, Ctrl-Break and kill requests reach the process as
// signal exceptions, and installs InterruptHook (once).
void InstallInterruptHook();

}  // namespace qort

#endif  // QORT_CONSOLE_BREAK_CHECK_H_
