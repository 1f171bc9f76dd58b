// What a signal's information and the processor's context at it tell: the exception report
// of a processor fault or an interrupt, with the faulting instruction, the kind of a faulting
// access and whether the stack could not grow. Every function here runs in a signal handler:
// it reads the context and, at most, the instruction that faulted. It calls nothing but
// getpid(2).
#ifndef QORT_PLATFORM_POSIX_MACHINE_CONTEXT_H_
#define QORT_PLATFORM_POSIX_MACHINE_CONTEXT_H_

#include <signal.h>

#include <cstdint>

#include "platform/processor_faults.h"
#include "platform/xcpt.h"

namespace qort {

// Where the main thread's stack lies: its mapping as it stands, and the most it may grow to.
struct StackExtent {
  std::uintptr_t lowest = 0;    // the lowest mapped address; 0 when unknown
  std::uintptr_t top = 0;       // the first address above the stack
  std::uintptr_t limit = 0;     // the size it may grow to; 0 for no limit
  std::uintptr_t pageSize = 0;  // the system's page size; 0 when unknown (taken as 4 KiB)
};

// Whether a fault at `address` with the stack pointer at `stackPointer` is the stack that
// could not grow: the access inside the stack's guard area (the lowest page of its mapping
// and what lies below it, down through the gap of 256 pages that the system keeps under the
// most the stack may grow to) with the stack pointer in that area or below it. Without a
// known extent, only an access at or below the stack pointer, within the gap's reach, counts.
bool IsStackGuardFault(std::uintptr_t address, std::uintptr_t stackPointer,
                       const StackExtent& stack);

// The kind of access (XCPT_READ_ACCESS, XCPT_WRITE_ACCESS, or XCPT_UNKNOWN_ACCESS for no
// load or store) of a 64-bit ARM instruction: for a fault whose context does not say.
std::uintptr_t AccessKindOfA64Instruction(std::uint32_t instruction);

// The exception report of a processor fault: the number by the signal and its code (SIGTRAP
// the breakpoint exception), the faulting instruction's address, and for an access violation
// the kind of access and the address accessed. The place comes from the processor's context,
// on each processor the program is built for (elsewhere it is 0). The kind comes from the
// page-fault error code on x86, the exception syndrome or else the faulting instruction itself
// on aarch64, the fault status on arm and the DSISR on powerpc64; where nothing tells, it is
// unknown. `ucontext` is the handler's third argument (may be null). `stack` is where the
// stack lies: it tells a stack that cannot grow from other access violations.
void TranslateFaultSignal(int signal, const siginfo_t& info, const void* ucontext,
                          const StackExtent& stack, ExceptionReportRecord* report);
// Whether the processor raised the fault signal, rather than another process that sent it:
// a code above 0 is the kernel's own, and a signal the program sends itself is a fault as
// well (the C library's division helpers of some processors raise SIGFPE so).
bool RaisedByTheProgram(const siginfo_t& info, const void* ucontext);
// The report of an interrupt signal (XCPT_SIGNAL with the kind as its one parameter), or
// false for a signal that is none of the four.
bool TranslateInterruptSignal(int signal, const void* ucontext, ExceptionReportRecord* report);

}  // namespace qort

#endif  // QORT_PLATFORM_POSIX_MACHINE_CONTEXT_H_
