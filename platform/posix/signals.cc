// POSIX signals as the program's system exceptions.
//
// What may run in a handler: OnInterruptSignal and OnFaultSignal, and what they call (the
// functions marked "In a handler" below, the exception dispatch, the handlers registered on
// the thread's chain and the end of the program they lead to) use only fixed buffers and
// async-signal-safe calls (write(2), readlink(2), open(2)/read(2) of /proc/self/maps, sigaction(2),
// sigprocmask(2), getpid(2), setrlimit(2), raise(3), _exit(2)): no allocation, no lock, no
// stdio. A signal can arrive in the middle of any code, the heap's and the C library's
// included, so nothing that such code might hold half-changed may be touched. The must-complete
// section is the main program's alone: it holds signals by the mask and never runs in a handler.
#include "platform/posix/signals.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <ucontext.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "platform/exception_dispatch.h"
#include "platform/posix/doscalls.h"

namespace qort {
namespace {

// Room for the whole end of the program (the report, the exit hooks, the console's last
// output), which runs on this stack when a fault or an interrupt ends the process. Static:
// nothing is allocated at start-up, and untouched pages cost nothing.
constexpr std::size_t kAlternateStackSize = 128 * 1024;
alignas(16) char alternateStack[kAlternateStackSize];

// The gap that the kernel keeps free below the stack, in pages (its default
// stack_guard_gap: 1 MiB with 4 KiB pages, 16 MiB with 64 KiB ones); below the mapping's own
// lowest page, which some kernels (and qemu's user mode) keep as a guard of its own. Without
// a page size from the system, the smallest there is.
constexpr std::uintptr_t kStackGuardGapPages = 256;
constexpr std::uintptr_t kSmallestPageSize = 4096;

constexpr char kMemoryMaps[] = "/proc/self/maps";
constexpr char kStackMappingName[] = "[stack]";
constexpr int kHexBase = 16;

// A fault inside the handling of a fault comes back here; past this depth the handling
// itself is broken and the signal takes its default action.
constexpr int kMaximumNestedFaults = 4;

constexpr int kInterruptSignals[] = {SIGINT, SIGQUIT, SIGTERM, SIGHUP};
constexpr int kFaultSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP};

// The two signals that the C library keeps for its threads: its sigfillset and sigprocmask
// leave them out, so the mask of a must-complete section is set by the system's own call,
// with the system's size of a signal set (64 signals, 128 on mips).
constexpr int kLibraryReservedSignals[] = {32, 33};
constexpr long kSystemSignalSetBytes = (_NSIG - 1) / 8;

bool alternateStackInstalled = false;
bool interruptHandlersInstalled = false;
bool faultHandlersInstalled = false;
const PosixControlProgram* exitActionOwner = nullptr;
volatile sig_atomic_t faultDepth = 0;
// The interrupt signal whose handling is under way: if it ends the program, the program ends
// by that signal. 0: none.
volatile sig_atomic_t interruptInHand = 0;
// The interrupt signals that were ignored when their handlers were installed (bit N-1 for
// signal N); and the interrupts that came while their handlers were being installed, before
// it was known whether they are to be taken.
volatile sig_atomic_t ignoredAtStart = 0;
volatile sig_atomic_t interruptHandlersInstalling = 0;
volatile sig_atomic_t interruptsDuringInstalling = 0;
// The must-complete depth, and the signal mask to go back to when the outermost section is
// left. Both are touched by the main program only, never by a handler.
std::uint32_t mustCompleteDepth = 0;
sigset_t maskBeforeMustComplete;
// Whether a must-complete section is open, for the fault handler; and a fault signal that
// another process sent inside it (it cannot be held by the mask), to act once it is left.
volatile sig_atomic_t sentFaultsWait = 0;
volatile sig_atomic_t sentFaultWaiting = 0;

// Signals whose default neither ends nor stops the process need not wait; the processor's
// faults cannot wait (a fault held would come back at once, or hang), and SIGKILL and SIGSTOP
// cannot be held at all.
constexpr int kNeverHeldSignals[] = {SIGCHLD, SIGCONT, SIGURG, SIGWINCH, SIGKILL, SIGSTOP,
                                     SIGSEGV, SIGBUS,  SIGFPE, SIGILL,   SIGTRAP};

sig_atomic_t SignalBit(int signal) {
  return static_cast<sig_atomic_t>(1u << (signal - 1));
}
bool WasIgnoredAtStart(int signal) {
  return (ignoredAtStart & SignalBit(signal)) != 0;
}

// Adds a signal to a set as the system counts its bits, the C library's reserved ones too.
void AddAnySignal(sigset_t* set, int signal) {
  constexpr int kWordBits = 8 * sizeof set->__val[0];
  set->__val[(signal - 1) / kWordBits] |= 1ul << ((signal - 1) % kWordBits);
}

void SetSignalMask(int how, const sigset_t* set, sigset_t* previous) {
  syscall(SYS_rt_sigprocmask, how, set, previous, kSystemSignalSetBytes);
}

// What the processor's state at a signal tells: where the thread was, where its stack
// pointer stood, and the kind of a faulting data access where the context records it.
struct MachineState {
  std::uintptr_t instruction = 0;  // 0: the context does not say
  std::uintptr_t stack = 0;        // 0: the context does not say
  std::uintptr_t access = XCPT_UNKNOWN_ACCESS;
};

#if defined(__x86_64__) || defined(__i386__)
// The one-byte breakpoint instruction.
constexpr std::uint8_t kInt3 = 0xCC;
// The page-fault error code: bit 1 a write, bit 4 an instruction fetch.
constexpr std::uintptr_t kPageFaultWriteBit = 0x2;
constexpr std::uintptr_t kPageFaultFetchBit = 0x10;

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
  (void)accessed;
#elif defined(__i386__)
  state.instruction = static_cast<std::uintptr_t>(machine.gregs[REG_EIP]);
  state.stack = static_cast<std::uintptr_t>(machine.gregs[REG_ESP]);
  state.access = AccessOfPageFaultError(static_cast<std::uintptr_t>(machine.gregs[REG_ERR]));
  (void)accessed;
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
  (void)accessed;
#else
  (void)machine;
  (void)accessed;
#endif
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

// The digit's value, or -1 for a byte that is no hexadecimal digit.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// A maps line's address range "start-end", as much of it as `line` holds.
bool ParseRange(const char* line, std::size_t length, std::uintptr_t* start, std::uintptr_t* end) {
  std::uintptr_t* target = start;
  *start = *end = 0;
  for (std::size_t i = 0; i < length; ++i) {
    if (line[i] == '-' && target == start) {
      target = end;
      continue;
    }
    const int digit = HexDigit(line[i]);
    if (digit < 0) return target == end && i > 0;
    *target = *target * kHexBase + static_cast<std::uintptr_t>(digit);
  }
  return false;
}

// Ends the process as the signal's default action would, after the terminal is restored
// (unless the restoring is what keeps failing), and with no core file: one would land in the
// working directory, a spool directory as like as not.
// In a handler.
[[noreturn]] void TakeDefaultAction(int signal, bool runExitAction = true) {
  if (runExitAction && exitActionOwner != nullptr && exitActionOwner->ExitAction() != nullptr) {
    exitActionOwner->ExitAction()();
  }
  const rlimit noCore = {0, 0};
  setrlimit(RLIMIT_CORE, &noCore);
  struct sigaction defaultAction = {};
  defaultAction.sa_handler = SIG_DFL;
  sigemptyset(&defaultAction.sa_mask);
  sigaction(signal, &defaultAction, nullptr);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, signal);
  sigprocmask(SIG_UNBLOCK, &only, nullptr);
  raise(signal);
  // A signal whose default is to be ignored (none of ours) would land here.
  _exit(128 + signal);
}

// In a handler.
void OnInterruptSignal(int signal, siginfo_t* /*info*/, void* ucontext) {
  const int savedErrno = errno;
  if (interruptHandlersInstalling != 0) {
    // Whether the caller ignores it is not known yet: it acts once that is.
    interruptsDuringInstalling = interruptsDuringInstalling | SignalBit(signal);
    return;
  }
  ExceptionReportRecord report;
  if (!TranslateInterruptSignal(signal, ucontext, &report)) return;
  ContextRecord context{ucontext};
  const sig_atomic_t outer = interruptInHand;
  interruptInHand = signal;
  if (DispatchException(&report, &context) != NO_ERROR) TakeDefaultAction(signal);
  interruptInHand = outer;
  errno = savedErrno;
}

// Whether the processor raised the signal, rather than another process: a code above 0 is
// the kernel's own; a signal that the program sends itself is a fault as well (the C
// library's division helpers of some processors raise SIGFPE so).
// In a handler.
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

// In a handler.
void OnFaultSignal(int signal, siginfo_t* info, void* ucontext) {
  const int savedErrno = errno;
  if (!RaisedByTheProgram(*info, ucontext)) {
    // A request like any other, and no fault to report: held inside a must-complete section,
    // else the end of the program.
    if (sentFaultsWait == 0) TakeDefaultAction(signal);
    sentFaultWaiting = signal;
    errno = savedErrno;
    return;
  }
  if (faultDepth >= kMaximumNestedFaults) TakeDefaultAction(signal, false);
  faultDepth = faultDepth + 1;
  ExceptionReportRecord report;
  // Only an access violation needs to know where the stack lies.
  const StackExtent stack =
      signal == SIGSEGV || signal == SIGBUS ? CurrentStackExtent() : StackExtent{};
  TranslateFaultSignal(signal, *info, ucontext, stack, &report);
  ContextRecord context{ucontext};
  if (DispatchException(&report, &context) != NO_ERROR) TakeDefaultAction(signal);
  faultDepth = faultDepth - 1;
  errno = savedErrno;
}

void InstallAlternateStack() {
  if (alternateStackInstalled) return;
  stack_t stack = {};
  stack.ss_sp = alternateStack;
  stack.ss_size = sizeof alternateStack;
  stack.ss_flags = 0;
  if (sigaltstack(&stack, nullptr) == 0) alternateStackInstalled = true;
}

// Installs the handler; `before`, when given, gets the disposition it replaces (the one call
// tells it, at no cost of its own).
void InstallHandler(int signal, void (*handler)(int, siginfo_t*, void*), const int* blocked,
                    std::size_t blockedCount, int extraFlags, struct sigaction* before = nullptr) {
  struct sigaction action = {};
  action.sa_sigaction = handler;
  action.sa_flags = SA_SIGINFO | SA_ONSTACK | extraFlags;
  sigemptyset(&action.sa_mask);
  for (std::size_t i = 0; i < blockedCount; ++i) sigaddset(&action.sa_mask, blocked[i]);
  sigaction(signal, &action, before);
}

}  // namespace

// In a handler.
StackExtent CurrentStackExtent() {
  StackExtent stack;
  const int maps = open(kMemoryMaps, O_RDONLY | O_CLOEXEC);
  if (maps < 0) return stack;
  // Line by line through a small buffer: the range at a line's start, the name at its end.
  constexpr std::size_t kRangeRoom = 40;
  constexpr std::size_t kNameLength = sizeof kStackMappingName - 1;
  char chunk[1024];
  char range[kRangeRoom];
  char tail[kNameLength];
  std::size_t rangeLength = 0;
  std::size_t lineLength = 0;
  bool found = false;
  ssize_t count;
  while (!found && (count = read(maps, chunk, sizeof chunk)) > 0) {
    for (ssize_t i = 0; i < count && !found; ++i) {
      const char c = chunk[i];
      if (c != '\n') {
        if (rangeLength < kRangeRoom) range[rangeLength++] = c;
        tail[lineLength % kNameLength] = c;
        ++lineLength;
        continue;
      }
      bool isStack = lineLength >= kNameLength;
      for (std::size_t k = 0; isStack && k < kNameLength; ++k) {
        isStack = tail[(lineLength - kNameLength + k) % kNameLength] == kStackMappingName[k];
      }
      std::uintptr_t start, end;
      if (isStack && ParseRange(range, rangeLength, &start, &end)) {
        stack.lowest = start;
        stack.top = end;
        found = true;
      }
      rangeLength = lineLength = 0;
    }
  }
  close(maps);
  // A value the C library keeps from the program's start: no system call.
  const long pageSize = sysconf(_SC_PAGESIZE);
  if (pageSize > 0) stack.pageSize = static_cast<std::uintptr_t>(pageSize);
  rlimit limit;
  if (found && getrlimit(RLIMIT_STACK, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
    stack.limit = static_cast<std::uintptr_t>(limit.rlim_cur);
  }
  return stack;
}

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
  if (stackPointer == 0) return false;
  const std::uintptr_t pageSize = PageSizeOf(stack);
  const std::uintptr_t guardGap = kStackGuardGapPages * pageSize;
  if (stack.lowest == 0) {
    return address <= stackPointer && stackPointer - address <= guardGap;
  }
  // Some kernels keep the lowest page of the mapping as a guard page of its own; below it
  // the stack may grow down to its limit, and the kernel's gap lies below that (or below the
  // mapping, where the stack has no limit or already reaches further).
  const std::uintptr_t guardTop = stack.lowest + pageSize;
  std::uintptr_t floor = stack.lowest;
  if (stack.limit != 0) floor = std::min(floor, SaturatingDifference(stack.top, stack.limit));
  const std::uintptr_t guardBottom = SaturatingDifference(floor, guardGap);
  // The stack reached the guard area: the stack pointer stands in it or below it (a frame's
  // first store may lie above the pointer that entered the area), and the access is in it.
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
  switch (signal) {
    case SIGTRAP:  // a breakpoint instruction (the compiler's trap on some processors)
      report->ExceptionNum = XCPT_BREAKPOINT;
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
  report->ExceptionAddress = StateOf(ucontext, 0).instruction;
  report->cParameters = 1;
  report->ExceptionInfo[0] = kind;
  return true;
}

sigset_t MustCompleteSignals() {
  sigset_t held;
  // Every signal the C library lets a program block, the real-time ones included, and the
  // ones it keeps for itself.
  sigfillset(&held);
  for (int signal : kNeverHeldSignals) sigdelset(&held, signal);
  for (int signal : kLibraryReservedSignals) AddAnySignal(&held, signal);
  return held;
}

std::uint32_t EnterMustComplete() {
  if (mustCompleteDepth == 0) {
    const sigset_t held = MustCompleteSignals();
    // The system fills the first 64 signals' bits; the rest stay empty, as static storage
    // starts.
    SetSignalMask(SIG_BLOCK, &held, &maskBeforeMustComplete);
    sentFaultsWait = 1;
  }
  return ++mustCompleteDepth;
}

void BlockSignalsForGood(const sigset_t& signals, sigset_t* previous) {
  sigprocmask(SIG_BLOCK, &signals, previous);
  if (mustCompleteDepth == 0) return;
  // The mask outside the section is the one to go back to, with these blocked as well.
  if (previous != nullptr) *previous = maskBeforeMustComplete;
  sigorset(&maskBeforeMustComplete, &maskBeforeMustComplete, &signals);
}

std::uint32_t ExitMustComplete() {
  if (mustCompleteDepth == 0) return 0;
  // Leaving the outermost section delivers what arrived inside it, before this returns: an
  // interrupt signal to its handler, any other by its default action, a fault signal that
  // another process sent as well.
  if (--mustCompleteDepth == 0) {
    sentFaultsWait = 0;
    SetSignalMask(SIG_SETMASK, &maskBeforeMustComplete, nullptr);
    if (sentFaultWaiting != 0) TakeDefaultAction(sentFaultWaiting);
  }
  return mustCompleteDepth;
}

// In a handler.
[[noreturn]] void EndProcess(int code) {
  // The exit action has run: the program's own end.
  if (interruptInHand != 0 && faultDepth == 0) TakeDefaultAction(interruptInHand, false);
  _exit(code);
}

void InstallInterruptSignalHandlers(const PosixControlProgram* controlProgram) {
  if (controlProgram != nullptr) exitActionOwner = controlProgram;
  if (interruptHandlersInstalled) return;
  interruptHandlersInstalled = true;
  InstallAlternateStack();
  // One interruption at a time: the others wait until the first is dismissed. What the caller
  // ignores (nohup, a script's background job) stays ignored.
  interruptHandlersInstalling = 1;
  for (int signal : kInterruptSignals) {
    struct sigaction before;  // filled by the call
    before.sa_handler = SIG_DFL;
    before.sa_flags = 0;
    InstallHandler(signal, OnInterruptSignal, kInterruptSignals, std::size(kInterruptSignals), 0,
                   &before);
    if ((before.sa_flags & SA_SIGINFO) == 0 && before.sa_handler == SIG_IGN) {
      ignoredAtStart = ignoredAtStart | SignalBit(signal);
      struct sigaction ignore = {};
      ignore.sa_handler = SIG_IGN;
      sigemptyset(&ignore.sa_mask);
      sigaction(signal, &ignore, nullptr);
    }
  }
  interruptHandlersInstalling = 0;
  for (int signal : kInterruptSignals) {
    if ((interruptsDuringInstalling & SignalBit(signal)) != 0 && !WasIgnoredAtStart(signal)) {
      raise(signal);
    }
  }
  interruptsDuringInstalling = 0;
}

void InstallProcessorFaultHandlers() {
  if (faultHandlersInstalled) return;
  faultHandlersInstalled = true;
  InstallAlternateStack();
  // SA_NODEFER: a fault inside the handling reaches the handlers again (and the report in
  // progress keeps it from being shown twice) instead of killing the process outright.
  // A fault signal ignored at start still reports a fault (the system would end the program
  // without a word); one that another process sends ends the program all the same: reading
  // the disposition would cost every run for a caller that ignores SIGSEGV.
  for (int signal : kFaultSignals) {
    InstallHandler(signal, OnFaultSignal, kInterruptSignals, std::size(kInterruptSignals),
                   SA_NODEFER);
  }
}

}  // namespace qort
