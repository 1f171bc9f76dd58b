// How POSIX signals reach the program as system exceptions. Each handler runs on an alternate
// signal stack, turns the signal into an exception report and offers it to the thread's chain
// of exception handlers (exception_dispatch.h). A signal that a handler dismisses returns and
// the program goes on; one that no handler takes ends the process by the signal's own default
// action, after the platform's exit action (the terminal's mode) has run.
#ifndef QORT_PLATFORM_POSIX_SIGNALS_H_
#define QORT_PLATFORM_POSIX_SIGNALS_H_

#include <signal.h>

#include <cstdint>

#include "platform/processor_faults.h"
#include "platform/xcpt.h"

namespace qort {

class PosixControlProgram;

// Ctrl-C (SIGINT), the terminal's break key (SIGQUIT) and kill requests (SIGTERM, SIGHUP)
// become XCPT_SIGNAL exceptions from here on. `controlProgram`, when given, supplies the exit
// action that runs before such a signal takes its default action. Installed once; later calls
// only update the control program.
void InstallInterruptSignalHandlers(const PosixControlProgram* controlProgram = nullptr);

// The exception report of a processor fault: the number by the signal and its code, the
// faulting instruction's address, and for an access violation the kind of access and the
// address accessed. `ucontext` is the handler's third argument (may be null).
void TranslateFaultSignal(int signal, const siginfo_t& info, const void* ucontext,
                          ExceptionReportRecord* report);
// The report of an interrupt signal (XCPT_SIGNAL with the kind as its one parameter), or
// false for a signal that is none of the four.
bool TranslateInterruptSignal(int signal, const void* ucontext, ExceptionReportRecord* report);

}  // namespace qort

#endif  // QORT_PLATFORM_POSIX_SIGNALS_H_
