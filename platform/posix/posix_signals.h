// How POSIX signals reach the program as system exceptions. Each handler runs on an alternate
// signal stack, turns the signal into an exception report and offers it to the thread's chain
// of exception handlers (exception_dispatch.h). A signal that a handler dismisses returns and
// the program goes on; one that no handler takes ends the process by the signal's own default
// action, after the platform's exit action (the terminal's mode) has run.
#ifndef QORT_PLATFORM_POSIX_POSIX_SIGNALS_H_
#define QORT_PLATFORM_POSIX_POSIX_SIGNALS_H_

#include <signal.h>

#include <cstdint>

#include "platform/native_control_program.h"
#include "platform/posix/machine_context.h"

namespace qort {

// The interrupts that InstallInterruptHandlers takes are Ctrl-C (SIGINT), the terminal's
// break key (SIGQUIT) and kill requests (SIGTERM, SIGHUP); a signal that no handler dismisses
// ends the process by its default action.

// The stack's extent as the system has it now, read in a way that is safe in a signal
// handler; an extent with `lowest` 0 when the system does not tell.
StackExtent CurrentStackExtent();

// Inside a must-complete section every signal that another process can send and whose
// default ends or stops the process waits. The signal mask holds it, the C library's reserved
// signals included, and it acts as it would have when the outermost section is left. A fault
// signal that another process sends waits as well: its handler notes it. The processor's
// faults never wait. EndProcess ends by the interrupt signal's default action, so that a
// shell sees the signal.

// Blocks `signals` until the caller restores `previous` (may be null): a must-complete
// section open now leaves them blocked when it ends, and `previous` is the mask outside it.
void BlockSignalsForGood(const sigset_t& signals, sigset_t* previous);

}  // namespace qort

#endif  // QORT_PLATFORM_POSIX_POSIX_SIGNALS_H_
