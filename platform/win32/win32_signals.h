// How the system's structured exceptions and the console's control events reach the program
// as its own system exceptions (exception_dispatch.h).
//
// Processor faults: a vectored handler takes the faults of the program's own code (and every
// stack overflow), an unhandled-exception filter the faults that the system's code leaves
// unhandled. Both leave the faulting frames as they are and go on, on a static stack of their
// own, with the exception offered to the thread's chain of handlers; the program never
// returns into a faulting frame.
//
// Console control events: the system calls the control handler on a new thread, but the
// signal belongs to the main thread. The handler thread queues an APC to the main thread,
// which runs as soon as that thread waits alertably (console input waits so), and meanwhile
// looks at the main thread every few milliseconds: when it is running in the program's own
// code, it is turned aside into the signal's dispatch, and put back where it was when a
// handler dismisses the signal. The platform's writes take a waiting signal when they return
// (TakePendingSignal), since a writing program spends its time inside the system.
#ifndef QORT_PLATFORM_WIN32_WIN32_SIGNALS_H_
#define QORT_PLATFORM_WIN32_WIN32_SIGNALS_H_

#include <cstdint>

#include "platform/native_control_program.h"
#include "platform/processor_faults.h"
#include "platform/xcpt.h"

// The system's record of a structured exception (<windows.h>, which this header leaves out).
struct _EXCEPTION_RECORD;

namespace qort {

// The interrupts that InstallInterruptHandlers takes are Ctrl-C, Ctrl-Break and the console's
// close, logoff and shutdown events, as XCPT_SIGNAL exceptions on the calling thread, which
// must be the main thread. While one that no handler dismissed is being dispatched (its
// report, the exit hooks), EndProcess ends with STATUS_CONTROL_C_EXIT.

// What the system's call of the console's control handler does for `event`, on the calling
// thread, which must not be the main thread; true when the event is the program's. For a test
// that sends an event no console can send it (the close of its window).
bool HandleConsoleControlEvent(std::uint32_t event);

// Console events that arrive inside a must-complete section are held until the outermost
// section is left, and then delivered there.

// Delivers, on the calling thread (the main thread), a console control event that is waiting
// for it. The platform's calls that write (files, the console) call it when they return, so
// that a program that is mostly writing, and so mostly inside the system, takes Ctrl-C at
// once; it costs one load when nothing waits.
void TakePendingSignal();

// The exception number of a structured exception code, 0 for a code that is no processor
// fault the program reports.
std::uint32_t ExceptionNumberOfStatus(std::uint32_t status);
// The exception report of a processor fault: the number, the faulting instruction's address,
// and for an access violation the kind of access and the address accessed. False for a code
// that is no processor fault the program reports.
bool TranslateStructuredException(const _EXCEPTION_RECORD& record, ExceptionReportRecord* report);
// The signal of a console control event (XCPT_SIGNAL_INTR, _BREAK or _KILLPROC), 0 for none.
std::uintptr_t SignalOfControlEvent(std::uint32_t event);

}  // namespace qort

#endif  // QORT_PLATFORM_WIN32_WIN32_SIGNALS_H_
