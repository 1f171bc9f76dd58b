// The processor's context at a signal, read for each processor the program is built for.
//
// In a handler: everything here runs inside the signal handlers (posix_signals.cc). It reads
// the signal's information and the context. On aarch64, mips and x86 it reads the faulting
// instruction's bytes too, and on i686 the words above an interrupted system call's stack
// pointer. It allocates nothing, takes no lock and makes no call but getpid(2).
#include "platform/posix/machine_context.h"

#include <signal.h>
#include <ucontext.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstring>

namespace qort {
namespace {

// The gap that the kernel keeps free below the stack, in pages (its default
// stack_guard_gap: 1 MiB with 4 KiB pages, 16 MiB with 64 KiB ones); below the mapping's own
// lowest page, which some kernels (and qemu's user mode) keep as a guard of its own. Without
// a page size from the system, the smallest there is.
constexpr std::uintptr_t kStackGuardGapPages = 256;
constexpr std::uintptr_t kSmallestPageSize = 4096;

// What the processor's state at a signal tells: where the thread was, where its stack
// pointer stood, and the kind of a faulting data access where the context records it.
struct MachineState {
  std::uintptr_t instruction = 0;  // 0: the context does not say
  std::uintptr_t stack = 0;        // 0: the context does not say
  std::uintptr_t access = XCPT_UNKNOWN_ACCESS;
  // The x87 instruction whose exception is pending; 0 for none (or not x87).
  std::uintptr_t floatingPointInstruction = 0;
};

// How the processors' traps differ from the rule (the context's instruction address is the
// faulting instruction, and the signal's code tells the exception).
#if defined(__s390x__)
// The program status word points past a suppressed instruction (a division, the compiler's
// compare and trap); the system names the instruction itself in si_addr.
constexpr bool kTrapsNameTheirInstruction = true;
#else
constexpr bool kTrapsNameTheirInstruction = false;
#endif
#if defined(__arm__)
// No divide instruction: the compiler's division routine (__aeabi_idiv0) raises SIGFPE
// itself, as a signal the program sent to itself, on a zero divisor.
constexpr bool kDivisionRoutineRaisesSignal = true;
#else
constexpr bool kDivisionRoutineRaisesSignal = false;
#endif
#if defined(__mips__)
// The compiler follows each division with a trap if the divisor is zero (teq ..., 7). Linux
// reports it as SIGFPE with FPE_INTDIV; qemu's user mode as SIGTRAP, without an address.
constexpr std::uint32_t kTrapInstructionMask = 0xFC00003F;  // SPECIAL, and the function
constexpr std::uint32_t kTrapIfEqual = 0x00000034;
constexpr int kTrapCodeShift = 6;
constexpr std::uint32_t kTrapCodeBits = 0x3FF;
constexpr std::uint32_t kDivideByZeroTrapCode = 7;

bool IsDivisionTrap(std::uintptr_t instruction) {
  if (instruction == 0 || instruction % sizeof(std::uint32_t) != 0) return false;
  std::uint32_t word;
  std::memcpy(&word, reinterpret_cast<const void*>(instruction), sizeof word);
  return (word & kTrapInstructionMask) == kTrapIfEqual &&
         ((word >> kTrapCodeShift) & kTrapCodeBits) == kDivideByZeroTrapCode;
}
#else
bool IsDivisionTrap(std::uintptr_t /*instruction*/) {
  return false;
}
#endif

#if defined(__x86_64__) || defined(__i386__)
// The one-byte breakpoint instruction.
constexpr std::uint8_t kInt3 = 0xCC;
// The page-fault error code: bit 1 a write, bit 4 an instruction fetch.
constexpr std::uintptr_t kPageFaultWriteBit = 0x2;
constexpr std::uintptr_t kPageFaultFetchBit = 0x10;

#if defined(__i386__)
// The system's entry for system calls (__kernel_vsyscall, in the vDSO, which lies elsewhere
// on every run) returns from the kernel to its tail, int $0x80 and then pop %ebp, pop %edx,
// pop %ecx, ret; its caller's return address stands above the three saved registers.
constexpr std::uint8_t kSystemCallEntryTail[] = {0xCD, 0x80, 0x5D, 0x5A, 0x59, 0xC3};
constexpr std::size_t kTailBeforeReturn = 2;
constexpr std::size_t kSavedRegisterBytes = 3 * sizeof(std::uint32_t);

// The caller's return address when the thread stands in the system call entry's tail, or
// `instruction` itself. Only for an interrupted thread, whose instruction can be read.
std::uintptr_t CallerOfSystemCallEntry(std::uintptr_t instruction, std::uintptr_t stack) {
  if (instruction < kTailBeforeReturn || stack == 0) return instruction;
  if (std::memcmp(reinterpret_cast<const void*>(instruction - kTailBeforeReturn),
                  kSystemCallEntryTail, sizeof kSystemCallEntryTail) != 0) {
    return instruction;
  }
  std::uint32_t returnAddress;
  std::memcpy(&returnAddress, reinterpret_cast<const void*>(stack + kSavedRegisterBytes),
              sizeof returnAddress);
  return returnAddress;
}
#endif

std::uintptr_t AccessOfPageFaultError(std::uintptr_t error) {
  if ((error & kPageFaultFetchBit) != 0) return XCPT_EXECUTE_ACCESS;
  return (error & kPageFaultWriteBit) != 0 ? XCPT_WRITE_ACCESS : XCPT_READ_ACCESS;
}
#endif

#if defined(__aarch64__)
// The records after the general registers: each a magic number and its size in bytes, the
// last one with both 0. The exception syndrome's record is left out by some systems (qemu's
// user mode gives none).
constexpr std::uint32_t kEsrRecordMagic = 0x45535201;
constexpr std::size_t kRecordHeaderSize = 8;
constexpr std::size_t kEsrRecordSize = 16;
// The syndrome's exception class (bits 26-31): data and instruction aborts from the program
// or from the kernel on its behalf; bit 6 of a data abort's syndrome: a write.
constexpr int kExceptionClassShift = 26;
constexpr std::uint64_t kDataAbortLower = 0x24, kDataAbortSame = 0x25;
constexpr std::uint64_t kInstructionAbortLower = 0x20, kInstructionAbortSame = 0x21;
constexpr std::uint64_t kWriteNotReadBit = 1u << 6;

// The exception syndrome the kernel recorded, or false when it recorded none.
bool ExceptionSyndrome(const mcontext_t& machine, std::uint64_t* syndrome) {
  const unsigned char* records = machine.__reserved;
  for (std::size_t at = 0; at + kRecordHeaderSize <= sizeof machine.__reserved;) {
    std::uint32_t header[2];
    std::memcpy(header, records + at, sizeof header);
    if (header[0] == 0 || header[1] < kRecordHeaderSize) return false;
    if (header[0] == kEsrRecordMagic && header[1] >= kEsrRecordSize &&
        at + kEsrRecordSize <= sizeof machine.__reserved) {
      std::memcpy(syndrome, records + at + kRecordHeaderSize, sizeof *syndrome);
      return true;
    }
    at += header[1];
  }
  return false;
}

std::uintptr_t AccessOfSyndrome(std::uint64_t syndrome) {
  const std::uint64_t exceptionClass = syndrome >> kExceptionClassShift;
  if (exceptionClass == kDataAbortLower || exceptionClass == kDataAbortSame) {
    return (syndrome & kWriteNotReadBit) != 0 ? XCPT_WRITE_ACCESS : XCPT_READ_ACCESS;
  }
  if (exceptionClass == kInstructionAbortLower || exceptionClass == kInstructionAbortSame) {
    return XCPT_EXECUTE_ACCESS;
  }
  return XCPT_UNKNOWN_ACCESS;
}
#endif

// The processor's state from the handler's third argument, for each processor the program
// is built for; elsewhere (and without a context) none, and the reports say 0 for the place
// and leave the kind of access unknown. `accessed` is the faulting data address.
MachineState StateOf(const void* ucontext, std::uintptr_t accessed) {
  MachineState state;
  if (ucontext == nullptr) return state;
  const mcontext_t& machine = static_cast<const ucontext_t*>(ucontext)->uc_mcontext;
#if defined(__x86_64__)
  state.instruction = static_cast<std::uintptr_t>(machine.gregs[REG_RIP]);
  state.stack = static_cast<std::uintptr_t>(machine.gregs[REG_RSP]);
  state.access = AccessOfPageFaultError(static_cast<std::uintptr_t>(machine.gregs[REG_ERR]));
#elif defined(__i386__)
  state.instruction = static_cast<std::uintptr_t>(machine.gregs[REG_EIP]);
  state.stack = static_cast<std::uintptr_t>(machine.gregs[REG_ESP]);
  state.access = AccessOfPageFaultError(static_cast<std::uintptr_t>(machine.gregs[REG_ERR]));
  // The status word's error summary: an unmasked x87 exception waits.
  constexpr unsigned long kX87ErrorSummary = 0x80;
  if (machine.fpregs != nullptr && (machine.fpregs->sw & kX87ErrorSummary) != 0) {
    state.floatingPointInstruction = static_cast<std::uintptr_t>(machine.fpregs->ipoff);
  }
#elif defined(__aarch64__)
  state.instruction = static_cast<std::uintptr_t>(machine.pc);
  state.stack = static_cast<std::uintptr_t>(machine.sp);
  std::uint64_t syndrome;
  if (ExceptionSyndrome(machine, &syndrome)) {
    state.access = AccessOfSyndrome(syndrome);
  } else if (accessed == state.instruction) {
    state.access = XCPT_EXECUTE_ACCESS;  // the instruction itself could not be fetched
  } else if (state.instruction % sizeof(std::uint32_t) == 0 && state.instruction != 0) {
    // The instruction was fetched, so it can be read: what it does tells the kind.
    std::uint32_t instruction;
    std::memcpy(&instruction, reinterpret_cast<const void*>(state.instruction), sizeof instruction);
    state.access = AccessKindOfA64Instruction(instruction);
  }
#elif defined(__s390x__)
  // The program status word's address, and the stack pointer's register. The system does
  // not say which way a faulting access went.
  constexpr int kStackPointerRegister = 15;
  state.instruction = static_cast<std::uintptr_t>(machine.psw.addr);
  state.stack = static_cast<std::uintptr_t>(machine.gregs[kStackPointerRegister]);
#elif defined(__arm__)
  // The kernel records a data abort (trap 14) with its fault status, whose bit 11 tells a
  // write; qemu's user mode records neither, and the kind stays unknown.
  constexpr unsigned long kDataAbortTrap = 14;
  constexpr unsigned long kFaultStatusWriteBit = 1ul << 11;
  state.instruction = static_cast<std::uintptr_t>(machine.arm_pc);
  state.stack = static_cast<std::uintptr_t>(machine.arm_sp);
  if (machine.trap_no == kDataAbortTrap && accessed != state.instruction) {
    state.access =
        (machine.error_code & kFaultStatusWriteBit) != 0 ? XCPT_WRITE_ACCESS : XCPT_READ_ACCESS;
  }
#elif defined(__mips__)
  // The system does not say which way a faulting access went.
  constexpr int kStackPointerRegister = 29;
  state.instruction = static_cast<std::uintptr_t>(machine.pc);
  state.stack = static_cast<std::uintptr_t>(machine.gregs[kStackPointerRegister]);
#elif defined(__powerpc64__)
  // The kernel records a data storage interrupt (0x300) with its DSISR, whose store bit tells
  // a write; qemu's user mode records none, and the kind stays unknown.
  constexpr int kStackPointerRegister = 1;
  constexpr int kInstructionRegister = 32;  // NIP
  constexpr int kTrapRegister = 40;
  constexpr int kDsisrRegister = 42;
  constexpr unsigned long kDataStorageTrap = 0x300;
  constexpr unsigned long kDsisrStoreBit = 0x02000000;
  state.instruction = static_cast<std::uintptr_t>(machine.gp_regs[kInstructionRegister]);
  state.stack = static_cast<std::uintptr_t>(machine.gp_regs[kStackPointerRegister]);
  if (machine.gp_regs[kTrapRegister] == kDataStorageTrap) {
    state.access = (machine.gp_regs[kDsisrRegister] & kDsisrStoreBit) != 0 ? XCPT_WRITE_ACCESS
                                                                           : XCPT_READ_ACCESS;
  }
#elif defined(__riscv)
  // The system does not say which way a faulting access went.
  state.instruction = static_cast<std::uintptr_t>(machine.__gregs[REG_PC]);
  state.stack = static_cast<std::uintptr_t>(machine.__gregs[REG_SP]);
#else
  (void)machine;
#endif
  // An access at the instruction itself is its fetch, whatever else the context says.
  if (state.access == XCPT_UNKNOWN_ACCESS && accessed != 0 && accessed == state.instruction) {
    state.access = XCPT_EXECUTE_ACCESS;
  }
  return state;
}

std::uint32_t FloatingPointExceptionNumber(int code) {
  switch (code) {
    case FPE_INTDIV:
      return XCPT_INTEGER_DIVIDE_BY_ZERO;
    case FPE_INTOVF:
      return XCPT_INTEGER_OVERFLOW;
    case FPE_FLTDIV:
      return XCPT_FLOAT_DIVIDE_BY_ZERO;
    case FPE_FLTOVF:
      return XCPT_FLOAT_OVERFLOW;
    case FPE_FLTUND:
      return XCPT_FLOAT_UNDERFLOW;
    case FPE_FLTRES:
      return XCPT_FLOAT_INEXACT_RESULT;
    case FPE_FLTSUB:
      return XCPT_ARRAY_BOUNDS_EXCEEDED;
    default:
      return XCPT_FLOAT_INVALID_OPERATION;
  }
}

std::uintptr_t SaturatingDifference(std::uintptr_t from, std::uintptr_t less) {
  return from > less ? from - less : 0;
}

std::uintptr_t PageSizeOf(const StackExtent& stack) {
  return stack.pageSize != 0 ? stack.pageSize : kSmallestPageSize;
}

}  // namespace

std::uintptr_t AccessKindOfA64Instruction(std::uint32_t instruction) {
  const auto bit = [instruction](int number) { return (instruction >> number) & 1; };
  // Loads and stores have bit 27 set and bit 25 clear; bits 27-29 tell their group.
  constexpr int kGroupShift = 27;
  constexpr std::uint32_t kGroupBits = 0x7;
  if (bit(27) == 0 || bit(25) != 0) return XCPT_UNKNOWN_ACCESS;
  const std::uintptr_t byLoadBit = bit(22) != 0 ? XCPT_READ_ACCESS : XCPT_WRITE_ACCESS;
  switch ((instruction >> kGroupShift) & kGroupBits) {
    case 0x1:  // exclusive and ordered (bit 26 clear), vector structures (bit 26 set)
      // A compare and swap reads and writes whatever its load bit says.
      if (bit(26) == 0 && bit(23) != 0 && bit(21) != 0) return XCPT_WRITE_ACCESS;
      return byLoadBit;
    case 0x3:  // loads from a literal (bit 24 clear)
      return bit(24) == 0 ? XCPT_READ_ACCESS : XCPT_UNKNOWN_ACCESS;
    case 0x5:  // pairs of registers
      return byLoadBit;
    case 0x7: {  // one register
      constexpr std::uint32_t kOperandFormBits = 0x3;
      const bool atomic =
          bit(24) == 0 && bit(21) != 0 && ((instruction >> 10) & kOperandFormBits) == 0;
      if (atomic) return XCPT_WRITE_ACCESS;  // read, changed and written back
      if (bit(26) != 0) return byLoadBit;    // a vector register
      // opc (bits 22-23): 0 a store; 1 a load, 2 and 3 a load with sign extension.
      return bit(22) == 0 && bit(23) == 0 ? XCPT_WRITE_ACCESS : XCPT_READ_ACCESS;
    }
    default:
      return XCPT_UNKNOWN_ACCESS;
  }
}

bool IsStackGuardFault(std::uintptr_t address, std::uintptr_t stackPointer,
                       const StackExtent& stack) {
  const std::uintptr_t pageSize = PageSizeOf(stack);
  const std::uintptr_t guardGap = kStackGuardGapPages * pageSize;
  if (stack.lowest == 0) {
    return stackPointer != 0 && address <= stackPointer && stackPointer - address <= guardGap;
  }
  // Some kernels keep the lowest page of the mapping as a guard page of its own; below it
  // the stack may grow down to its limit, and the kernel's gap lies below that (or below the
  // mapping, where the stack has no limit or already reaches further).
  const std::uintptr_t guardTop = stack.lowest + pageSize;
  std::uintptr_t floor = stack.lowest;
  if (stack.limit != 0) floor = std::min(floor, SaturatingDifference(stack.top, stack.limit));
  const std::uintptr_t guardBottom = SaturatingDifference(floor, guardGap);
  // The stack reached the guard area: the stack pointer stands in it or below it (a frame's
  // first store may lie above the pointer that entered the area; an unknown one, 0, stands
  // below it), and the access is in it.
  return stackPointer < guardTop && address >= guardBottom && address < guardTop;
}

// In a handler.
void TranslateFaultSignal(int signal, const siginfo_t& info, const void* ucontext,
                          const StackExtent& stack, ExceptionReportRecord* report) {
  const std::uintptr_t accessed = reinterpret_cast<std::uintptr_t>(info.si_addr);
  const MachineState state = StateOf(ucontext, accessed);
  *report = ExceptionReportRecord{};
  report->fHandlerFlags = EH_NONCONTINUABLE;
  report->ExceptionAddress = state.instruction;
  if (kTrapsNameTheirInstruction && signal != SIGSEGV && signal != SIGBUS) {
    report->ExceptionAddress = accessed;
  }
  switch (signal) {
    case SIGTRAP:  // a breakpoint instruction (the compiler's trap on some processors)
      // The kernel's code for a trap instruction (qemu's for the division's): the instruction
      // was run, so it can be read.
      report->ExceptionNum = info.si_code == SI_KERNEL && IsDivisionTrap(state.instruction)
                                 ? XCPT_INTEGER_DIVIDE_BY_ZERO
                                 : XCPT_BREAKPOINT;
#if defined(__x86_64__) || defined(__i386__)
      // int3 leaves the instruction pointer behind itself; the report names the breakpoint
      // instruction, as on the other processors.
      if (info.si_code == SI_KERNEL && state.instruction != 0 &&
          *reinterpret_cast<const volatile std::uint8_t*>(state.instruction - 1) == kInt3) {
        report->ExceptionAddress = state.instruction - 1;
      }
#endif
      break;
    case SIGFPE:
      report->ExceptionNum = FloatingPointExceptionNumber(info.si_code);
      if (kDivisionRoutineRaisesSignal && info.si_code == SI_TKILL && info.si_pid == getpid()) {
        report->ExceptionNum = XCPT_INTEGER_DIVIDE_BY_ZERO;
      }
#if defined(__i386__)
      // The x87 unit reports its exception at the next floating-point instruction; its saved
      // state names the one that failed.
      if (state.floatingPointInstruction != 0) {
        report->ExceptionAddress = state.floatingPointInstruction;
      }
#endif
      break;
    case SIGILL:
      report->ExceptionNum =
          info.si_code == ILL_PRVOPC ? XCPT_PRIVILEGED_INSTRUCTION : XCPT_ILLEGAL_INSTRUCTION;
      break;
    default:  // SIGSEGV, SIGBUS
      // The guard area's page is missing (the kernel's gap) or there and closed to every
      // access (a guard page, as qemu keeps one); any other refusal, such as a protection
      // key's, is an access violation wherever it lies.
      if (signal == SIGSEGV && (info.si_code == SEGV_MAPERR || info.si_code == SEGV_ACCERR) &&
          IsStackGuardFault(accessed, state.stack, stack)) {
        report->ExceptionNum = XCPT_UNABLE_TO_GROW_STACK;
        break;
      }
      report->ExceptionNum = XCPT_ACCESS_VIOLATION;
      report->cParameters = 2;
      report->ExceptionInfo[0] = state.access;
      report->ExceptionInfo[1] = accessed;
      break;
  }
}

// In a handler.
bool TranslateInterruptSignal(int signal, const void* ucontext, ExceptionReportRecord* report) {
  std::uintptr_t kind;
  switch (signal) {
    case SIGINT:
      kind = XCPT_SIGNAL_INTR;
      break;
    case SIGQUIT:
      kind = XCPT_SIGNAL_BREAK;
      break;
    case SIGTERM:
    case SIGHUP:
      kind = XCPT_SIGNAL_KILLPROC;
      break;
    default:
      return false;
  }
  *report = ExceptionReportRecord{};
  report->ExceptionNum = XCPT_SIGNAL;
  const MachineState state = StateOf(ucontext, 0);
  report->ExceptionAddress = state.instruction;
#if defined(__i386__)
  // Interrupted in a system call: the place in the program that made it.
  report->ExceptionAddress = CallerOfSystemCallEntry(state.instruction, state.stack);
#endif
  report->cParameters = 1;
  report->ExceptionInfo[0] = kind;
  return true;
}

// Whether the processor raised the signal, rather than another process: a code above 0 is
// the kernel's own; a signal that the program sends itself is a fault as well (the C
// library's division helpers of some processors raise SIGFPE so).
bool RaisedByTheProgram(const siginfo_t& info, const void* ucontext) {
  if (info.si_code > 0 || (info.si_code == SI_TKILL && info.si_pid == getpid())) return true;
#if defined(__s390x__)
  // The kernel reports a compare and trap as SIGFPE with code 0, a sent signal's number, and
  // the trapping instruction as its address, at most one instruction before the place the
  // context names; a sender's process and user id stand there instead.
  constexpr std::uintptr_t kLongestInstruction = 6;
  const auto trapped = reinterpret_cast<std::uintptr_t>(info.si_addr);
  const std::uintptr_t next = StateOf(ucontext, trapped).instruction;
  return info.si_code == 0 && trapped <= next && next - trapped <= kLongestInstruction;
#else
  (void)ucontext;
  return false;
#endif
}

}  // namespace qort
