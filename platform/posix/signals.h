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
// become XCPT_SIGNAL exceptions from here on, but those the process started with ignored,
// which stay ignored. `controlProgram`, when given, supplies the exit
// action that runs before such a signal takes its default action. Installed once; later calls
// only update the control program.
void InstallInterruptSignalHandlers(const PosixControlProgram* controlProgram = nullptr);

// Where the main thread's stack lies: its mapping as it stands, and the most it may grow to.
struct StackExtent {
  std::uintptr_t lowest = 0;    // the lowest mapped address; 0 when unknown
  std::uintptr_t top = 0;       // the first address above the stack
  std::uintptr_t limit = 0;     // the size it may grow to; 0 for no limit
  std::uintptr_t pageSize = 0;  // the system's page size; 0 when unknown (taken as 4 KiB)
};

// The stack's extent as the system has it now, read in a way that is safe in a signal
// handler; an extent with `lowest` 0 when the system does not tell.
StackExtent CurrentStackExtent();

// Whether a fault at `address` with the stack pointer at `stackPointer` is the stack that
// could not grow: the access inside the stack's guard area (the lowest page of its mapping
// and what lies below it, down through the gap of 256 pages that the system keeps under the
// most the stack may grow to) with the stack pointer in that area or below it. Without a
// known extent, only an access at or below the stack pointer, within the gap's reach, counts.
bool IsStackGuardFault(std::uintptr_t address, std::uintptr_t stackPointer,
                       const StackExtent& stack);

// A must-complete section: every signal that another process can send and whose default
// ends or stops the process waits inside it (by the signal mask, the C library's reserved
// signals included), and acts as it would have when the outermost section is left; a fault
// signal that another process sends waits as well, noted by its handler. The processor's
// faults never wait. Each gives the depth after the call; leaving a section that was never
// entered does nothing.
std::uint32_t EnterMustComplete();
std::uint32_t ExitMustComplete();

// The end of the process once the exit action has run: by the interrupt signal whose report
// ends the program (its default action, so that a shell sees the signal), else with `code`.
[[noreturn]] void EndProcess(int code);

// Blocks `signals` until the caller restores `previous` (may be null): a must-complete
// section open now leaves them blocked when it ends, and `previous` is the mask outside it.
void BlockSignalsForGood(const sigset_t& signals, sigset_t* previous);

// The kind of access (XCPT_READ_ACCESS, XCPT_WRITE_ACCESS, or XCPT_UNKNOWN_ACCESS for no
// load or store) of a 64-bit ARM instruction: for a fault whose context does not say.
std::uintptr_t AccessKindOfA64Instruction(std::uint32_t instruction);

// The exception report of a processor fault: the number by the signal and its code (SIGTRAP
// the breakpoint exception), the faulting instruction's address, and for an access violation
// the kind of access and the address accessed. The place and the kind come from the
// processor's context (x86-64, i686, aarch64, s390x; elsewhere the place is 0): the page-fault
// error code on x86, the exception syndrome on aarch64 or else the faulting instruction
// itself; where nothing tells, the kind is unknown. `ucontext` is the handler's third argument (may
// be null); `stack` is where the stack lies, for telling a stack that cannot grow from other access
// violations.
void TranslateFaultSignal(int signal, const siginfo_t& info, const void* ucontext,
                          const StackExtent& stack, ExceptionReportRecord* report);
// The report of an interrupt signal (XCPT_SIGNAL with the kind as its one parameter), or
// false for a signal that is none of the four.
bool TranslateInterruptSignal(int signal, const void* ucontext, ExceptionReportRecord* report);

}  // namespace qort

#endif  // QORT_PLATFORM_POSIX_SIGNALS_H_
