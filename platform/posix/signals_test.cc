#include "platform/posix/signals.h"

#include <signal.h>
#include <sys/syscall.h>
#include <ucontext.h>
#include <unistd.h>

#include <cstring>

#include "gtest/gtest.h"

namespace qort {
namespace {

// Addresses by the processor's size: a 64-bit stack lies high in a 47-bit space, a 32-bit
// one under 3 GiB.
constexpr bool kWideAddresses = sizeof(std::uintptr_t) > sizeof(std::uint32_t);
constexpr std::uintptr_t kInstruction = 0x401234;
constexpr auto kStack = static_cast<std::uintptr_t>(kWideAddresses ? 0x7FFD00100000 : 0xBF100000);
constexpr auto kTop = static_cast<std::uintptr_t>(kWideAddresses ? 0x7FFD00800000 : 0xBF800000);
constexpr std::uintptr_t kKiB = 1024;
constexpr std::uintptr_t kMiB = 1024 * kKiB;

// The tests that need a processor context, for the processors whose context the signals
// read.
#if defined(__x86_64__) || defined(__i386__) || defined(__aarch64__) || defined(__s390x__)

#if defined(__aarch64__)
// The exception syndrome of a data abort from the program (bit 6: a write), and of an
// instruction abort.
constexpr std::uint64_t kDataAbort = std::uint64_t{0x24} << 26;
constexpr std::uint64_t kWriteNotRead = 1u << 6;
constexpr std::uint64_t kInstructionAbort = std::uint64_t{0x20} << 26;

// Puts the syndrome's record at the start of the context's records, ended by an empty one.
void RecordSyndrome(ucontext_t& context, std::uint64_t syndrome) {
  const std::uint32_t header[2] = {0x45535201, 16};
  unsigned char* records = context.uc_mcontext.__reserved;
  std::memset(records, 0, sizeof context.uc_mcontext.__reserved);
  std::memcpy(records, header, sizeof header);
  std::memcpy(records + sizeof header, &syndrome, sizeof syndrome);
}
#endif

// A fault's signal information and processor context: the instruction at kInstruction, the
// stack pointer at kStack unless a test moves it, and the kind of access where the processor
// records it.
struct Fault {
  siginfo_t info{};
  ucontext_t context{};

  Fault(int code, std::uintptr_t address, std::uintptr_t access = XCPT_READ_ACCESS) {
    info.si_code = code;
    info.si_addr = reinterpret_cast<void*>(address);
    Place(kInstruction, kStack);
#if defined(__x86_64__) || defined(__i386__)
    // A user-mode access to a page that is not there; bit 1 a write, bit 4 a fetch.
    const greg_t error = access == XCPT_WRITE_ACCESS     ? 0x6
                         : access == XCPT_EXECUTE_ACCESS ? 0x14
                                                         : 0x4;
    context.uc_mcontext.gregs[REG_ERR] = error;
#elif defined(__aarch64__)
    RecordSyndrome(context, access == XCPT_EXECUTE_ACCESS ? kInstructionAbort
                            : access == XCPT_WRITE_ACCESS ? kDataAbort | kWriteNotRead
                                                          : kDataAbort);
#else
    (void)access;
#endif
  }
  void Place(std::uintptr_t instruction, std::uintptr_t stackPointer) {
    mcontext_t& machine = context.uc_mcontext;
#if defined(__x86_64__)
    machine.gregs[REG_RIP] = static_cast<greg_t>(instruction);
    machine.gregs[REG_RSP] = static_cast<greg_t>(stackPointer);
#elif defined(__i386__)
    machine.gregs[REG_EIP] = static_cast<greg_t>(instruction);
    machine.gregs[REG_ESP] = static_cast<greg_t>(stackPointer);
#elif defined(__aarch64__)
    machine.pc = instruction;
    machine.sp = stackPointer;
#elif defined(__s390x__)
    constexpr int kStackPointerRegister = 15;
    machine.psw.addr = instruction;
    machine.gregs[kStackPointerRegister] = stackPointer;
#endif
  }
  ExceptionReportRecord Translate(int signal, const StackExtent& stack = {}) const {
    ExceptionReportRecord report;
    TranslateFaultSignal(signal, info, &context, stack, &report);
    return report;
  }
};

TEST(SignalsTest, FaultsBecomeSystemExceptions) {
  struct Case {
    int signal;
    int code;
    std::uint32_t number;
  };
  const Case cases[] = {
      {SIGFPE, FPE_INTDIV, XCPT_INTEGER_DIVIDE_BY_ZERO},
      {SIGFPE, FPE_INTOVF, XCPT_INTEGER_OVERFLOW},
      {SIGFPE, FPE_FLTDIV, XCPT_FLOAT_DIVIDE_BY_ZERO},
      {SIGFPE, FPE_FLTOVF, XCPT_FLOAT_OVERFLOW},
      {SIGFPE, FPE_FLTUND, XCPT_FLOAT_UNDERFLOW},
      {SIGFPE, FPE_FLTRES, XCPT_FLOAT_INEXACT_RESULT},
      {SIGFPE, FPE_FLTINV, XCPT_FLOAT_INVALID_OPERATION},
      {SIGILL, ILL_PRVOPC, XCPT_PRIVILEGED_INSTRUCTION},
      {SIGILL, ILL_ILLOPN, XCPT_ILLEGAL_INSTRUCTION},
      // A breakpoint instruction (aarch64's brk, the compiler's trap there).
      {SIGTRAP, TRAP_BRKPT, XCPT_BREAKPOINT},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.number);
    const ExceptionReportRecord report = Fault(c.code, kInstruction).Translate(c.signal);
    EXPECT_EQ(report.ExceptionNum, c.number);
    EXPECT_EQ(report.ExceptionAddress, kInstruction);
  }
}

TEST(SignalsTest, AccessViolationsTellTheKindOfAccessAndTheAddress) {
#if defined(__s390x__)
  // The system does not record the kind on this processor.
  constexpr bool kKindRecorded = false;
#else
  constexpr bool kKindRecorded = true;
#endif
  for (int signal : {SIGSEGV, SIGBUS}) {
    SCOPED_TRACE(signal);
    for (std::uintptr_t kind : {XCPT_WRITE_ACCESS, XCPT_READ_ACCESS, XCPT_EXECUTE_ACCESS}) {
      SCOPED_TRACE(kind);
      const ExceptionReportRecord report = Fault(SEGV_ACCERR, 0xDEAD0, kind).Translate(signal);
      EXPECT_EQ(report.ExceptionNum, XCPT_ACCESS_VIOLATION);
      EXPECT_EQ(report.ExceptionAddress, kInstruction);
      EXPECT_EQ(report.ExceptionInfo[0], kKindRecorded ? kind : XCPT_UNKNOWN_ACCESS);
      EXPECT_EQ(report.ExceptionInfo[1], 0xDEAD0u);
    }
  }
  // Without a context nothing tells.
  siginfo_t info{};
  info.si_code = SEGV_MAPERR;
  ExceptionReportRecord report;
  TranslateFaultSignal(SIGSEGV, info, nullptr, {}, &report);
  EXPECT_EQ(report.ExceptionInfo[0], XCPT_UNKNOWN_ACCESS);
  EXPECT_EQ(report.ExceptionAddress, 0u);
}

#if defined(__aarch64__)
// qemu's user mode records no syndrome: the faulting instruction tells the kind, and a fault
// at the instruction itself is its fetch.
TEST(SignalsTest, WithoutASyndromeTheFaultingInstructionTellsTheKind) {
  static const std::uint32_t kCode[] = {0xB9000001 /* str w1, [x0] */,
                                        0xB9400000 /* ldr w0, [x0] */,
                                        0x8B020020 /* add x0, x1, x2 */};
  struct Case {
    const std::uint32_t* instruction;
    std::uintptr_t accessed;
    std::uintptr_t kind;
  };
  const auto at = [](const std::uint32_t* instruction) {
    return reinterpret_cast<std::uintptr_t>(instruction);
  };
  const Case cases[] = {{&kCode[0], 0x10, XCPT_WRITE_ACCESS},
                        {&kCode[1], 0x10, XCPT_READ_ACCESS},
                        {&kCode[2], 0x10, XCPT_UNKNOWN_ACCESS},
                        {&kCode[0], at(&kCode[0]), XCPT_EXECUTE_ACCESS}};
  for (const Case& c : cases) {
    SCOPED_TRACE(*c.instruction);
    Fault fault(SEGV_MAPERR, c.accessed);
    std::memset(fault.context.uc_mcontext.__reserved, 0,
                sizeof fault.context.uc_mcontext.__reserved);
    fault.Place(at(c.instruction), kStack);
    EXPECT_EQ(fault.Translate(SIGSEGV).ExceptionInfo[0], c.kind);
  }
}
#endif

#if defined(__x86_64__) || defined(__i386__)
// int3 leaves the instruction pointer behind itself: the report names the breakpoint.
TEST(SignalsTest, ABreakpointIsReportedAtItsInstruction) {
  static const std::uint8_t kCode[] = {0x90, 0xCC, 0x90};  // nop, int3, nop
  const auto after = reinterpret_cast<std::uintptr_t>(&kCode[2]);
  Fault breakpoint(SI_KERNEL, 0);
  breakpoint.Place(after, kStack);
  EXPECT_EQ(breakpoint.Translate(SIGTRAP).ExceptionNum, XCPT_BREAKPOINT);
  EXPECT_EQ(breakpoint.Translate(SIGTRAP).ExceptionAddress, after - 1);
  // A trap of another kind (a single step) is reported where it stopped.
  Fault step(TRAP_TRACE, 0);
  step.Place(after, kStack);
  EXPECT_EQ(step.Translate(SIGTRAP).ExceptionAddress, after);
}
#endif

TEST(SignalsTest, FaultJustBelowTheStackPointerIsTheStackThatCannotGrow) {
  EXPECT_EQ(Fault(SEGV_MAPERR, kStack - 8).Translate(SIGSEGV).ExceptionNum,
            XCPT_UNABLE_TO_GROW_STACK);
  EXPECT_EQ(Fault(SEGV_MAPERR, kStack - 0x10000000).Translate(SIGSEGV).ExceptionNum,
            XCPT_ACCESS_VIOLATION);
}

// Only the guard area under the stack (a page there missing, or closed to every access),
// reached by the stack pointer, is a stack that could not grow. Every other fault near the
// stack is an access violation.
TEST(SignalsTest, StackOverflowOnlyInTheGuardAreaBelowTheStack) {
  constexpr std::uintptr_t kLimit = 8 * kMiB;
  constexpr std::uintptr_t kFloor = kTop - kLimit;  // the most the stack may reach
  const StackExtent atItsLimit{kFloor, kTop, kLimit, 4 * kKiB};
  const StackExtent small{kTop - 132 * kKiB, kTop, kLimit, 4 * kKiB};
  const StackExtent unlimited{kTop - 132 * kKiB, kTop, 0, 4 * kKiB};
  const StackExtent unknown{};
  struct Case {
    const char* what;
    std::uintptr_t address;
    std::uintptr_t stackPointer;
    StackExtent stack;
    int code;
    bool overflow;
  };
  const Case cases[] = {
      {"a push at the limit", kFloor - 8, kFloor, atItsLimit, SEGV_MAPERR, true},
      {"the red zone below it", kFloor - 120, kFloor - 8, atItsLimit, SEGV_MAPERR, true},
      {"the far end of the guard area", kFloor - kMiB, kFloor - kMiB, atItsLimit, SEGV_MAPERR,
       true},
      {"past the guard area", kFloor - kMiB - 8, kFloor - kMiB, atItsLimit, SEGV_MAPERR, false},
      {"growth that failed before the limit", small.lowest - 64, small.lowest, small, SEGV_MAPERR,
       true},
      {"above the stack pointer, past the top", kTop + 16, kTop - 4096, small, SEGV_MAPERR, false},
      {"the mapping's lowest page, a guard on some kernels, just above the stack pointer",
       small.lowest + 0xF5C, small.lowest + 0xF50, small, SEGV_MAPERR, true},
      {"the guard area with the stack pointer far above it", small.lowest - 64,
       small.lowest + 64 * kKiB, small, SEGV_MAPERR, false},
      {"a guard page there, closed to every access (qemu's)", small.lowest - 64, small.lowest,
       small, SEGV_ACCERR, true},
      {"a protection key's refusal there", small.lowest - 64, small.lowest, small, SEGV_PKUERR,
       false},
      {"inside the mapping, above its lowest page", small.lowest + 8192, small.lowest + 8200, small,
       SEGV_MAPERR, false},
      {"address 0", 0, small.lowest, small, SEGV_MAPERR, false},
      {"no limit: just below the mapping", unlimited.lowest - 8, unlimited.lowest, unlimited,
       SEGV_MAPERR, true},
      {"no limit: far below it", unlimited.lowest - 2 * kMiB, unlimited.lowest - 2 * kMiB,
       unlimited, SEGV_MAPERR, false},
      {"extent unknown: just below", kStack - 8, kStack, unknown, SEGV_MAPERR, true},
      {"extent unknown: just above", kStack + 8, kStack, unknown, SEGV_MAPERR, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Fault fault(c.code, c.address, XCPT_WRITE_ACCESS);
    fault.Place(kInstruction, c.stackPointer);
    const ExceptionReportRecord report = fault.Translate(SIGSEGV, c.stack);
    EXPECT_EQ(report.ExceptionNum, c.overflow ? XCPT_UNABLE_TO_GROW_STACK : XCPT_ACCESS_VIOLATION);
    if (!c.overflow) {
      EXPECT_EQ(report.ExceptionInfo[1], c.address);
    }
  }
  // A bus error is never the stack.
  EXPECT_EQ(Fault(SEGV_MAPERR, kStack - 8).Translate(SIGBUS).ExceptionNum, XCPT_ACCESS_VIOLATION);
}

TEST(SignalsTest, InterruptsBecomeSignalExceptions) {
  struct Case {
    int signal;
    std::uintptr_t kind;
  };
  const Case cases[] = {{SIGINT, XCPT_SIGNAL_INTR},
                        {SIGQUIT, XCPT_SIGNAL_BREAK},
                        {SIGTERM, XCPT_SIGNAL_KILLPROC},
                        {SIGHUP, XCPT_SIGNAL_KILLPROC}};
  const Fault interrupted(0, 0);
  for (const Case& c : cases) {
    ExceptionReportRecord report;
    ASSERT_TRUE(TranslateInterruptSignal(c.signal, &interrupted.context, &report));
    EXPECT_EQ(report.ExceptionNum, XCPT_SIGNAL);
    EXPECT_EQ(report.cParameters, 1u);
    EXPECT_EQ(report.ExceptionInfo[0], c.kind);
    EXPECT_EQ(report.ExceptionAddress, kInstruction);  // where the thread was interrupted
  }
  ExceptionReportRecord report;
  EXPECT_FALSE(TranslateInterruptSignal(SIGUSR1, nullptr, &report));
}

#endif  // a processor whose context the signals read

// The signal mask as the system has it, the C library's reserved signals included.
constexpr long kSystemSignalSetBytes = (_NSIG - 1) / 8;
sigset_t SystemSignalMask() {
  sigset_t mask;
  sigemptyset(&mask);
  syscall(SYS_rt_sigprocmask, SIG_BLOCK, nullptr, &mask, kSystemSignalSetBytes);
  return mask;
}
bool SameSignals(const sigset_t& one, const sigset_t& other) {
  return std::memcmp(&one, &other, kSystemSignalSetBytes) == 0;
}
bool Blocked(const sigset_t& mask, int signal) {
  constexpr int kWordBits = 8 * sizeof mask.__val[0];
  return ((mask.__val[(signal - 1) / kWordBits] >> ((signal - 1) % kWordBits)) & 1) != 0;
}

// Sections inside sections (enter twice, leave twice) give back the mask from before the
// first; inside, every signal waits that another process may send and whose default ends or
// stops the process, the C library's two reserved ones too; the processor's faults never do.
TEST(SignalsTest, NestedMustCompleteSectionsGiveBackTheMaskFromBeforeTheFirst) {
  const sigset_t before = SystemSignalMask();
  const int held[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGPIPE, SIGTSTP, SIGSYS, 32, 33};
  const int neverHeld[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGCHLD, SIGWINCH};
  for (const int signal : held) ASSERT_FALSE(Blocked(before, signal)) << signal;
  EXPECT_EQ(EnterMustComplete(), 1u);
  EXPECT_EQ(EnterMustComplete(), 2u);
  EXPECT_EQ(ExitMustComplete(), 1u);
  const sigset_t inside = SystemSignalMask();
  for (const int signal : held) EXPECT_TRUE(Blocked(inside, signal)) << signal;
  for (const int signal : neverHeld) EXPECT_FALSE(Blocked(inside, signal)) << signal;
  EXPECT_EQ(ExitMustComplete(), 0u);
  EXPECT_TRUE(SameSignals(SystemSignalMask(), before));
  EXPECT_EQ(ExitMustComplete(), 0u) << "a section never entered";
  EXPECT_TRUE(SameSignals(SystemSignalMask(), before));
}

// The guard area in pages: the mapping's lowest page and the system's gap of 256 pages
// below the floor, with 16 KiB pages (aarch64 kernels, Apple's processors) and 64 KiB ones
// as with 4 KiB ones.
TEST(SignalsTest, TheGuardAreaCountsInTheSystemsPages) {
  constexpr std::uintptr_t kLimit = 8 * kMiB;
  for (const std::uintptr_t page : {4 * kKiB, 16 * kKiB, 64 * kKiB}) {
    SCOPED_TRACE(page);
    const StackExtent small{kTop - 32 * page, kTop, kLimit, page};
    const StackExtent atItsLimit{kTop - kLimit, kTop, kLimit, page};
    const std::uintptr_t gap = 256 * page;
    struct Case {
      const char* what;
      std::uintptr_t address;
      std::uintptr_t stackPointer;
      StackExtent stack;
      bool overflow;
    };
    const Case cases[] = {
        {"the top of the lowest page", small.lowest + page - 8, small.lowest + page - 16, small,
         true},
        {"the page above it", small.lowest + page + 8, small.lowest + page, small, false},
        {"the far end of the gap", atItsLimit.lowest - gap, atItsLimit.lowest - gap, atItsLimit,
         true},
        {"past the gap", atItsLimit.lowest - gap - 8, atItsLimit.lowest - gap, atItsLimit, false},
        {"extent unknown: the gap's reach", kStack - gap, kStack, StackExtent{}, page == 4 * kKiB},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      EXPECT_EQ(IsStackGuardFault(c.address, c.stackPointer, c.stack), c.overflow);
    }
  }
}

// Loads and stores of every group, and instructions that are neither.
TEST(SignalsTest, A64InstructionsTellTheirKindOfAccess) {
  struct Case {
    std::uint32_t instruction;
    const char* text;
    std::uintptr_t kind;
  };
  const Case cases[] = {
      {0xB9000001, "str w1, [x0]", XCPT_WRITE_ACCESS},
      {0xB9400000, "ldr w0, [x0]", XCPT_READ_ACCESS},
      {0x39000401, "strb w1, [x0, #1]", XCPT_WRITE_ACCESS},
      {0xB9800020, "ldrsw x0, [x1]", XCPT_READ_ACCESS},
      {0x389FFC20, "ldrsb x0, [x1, #-1]!", XCPT_READ_ACCESS},
      {0xA9BF7BFD, "stp x29, x30, [sp, #-16]!", XCPT_WRITE_ACCESS},
      {0xA8C17BFD, "ldp x29, x30, [sp], #16", XCPT_READ_ACCESS},
      {0x58000000, "ldr x0, <literal>", XCPT_READ_ACCESS},
      {0x3D800000, "str q0, [x0]", XCPT_WRITE_ACCESS},
      {0x3DC00000, "ldr q0, [x0]", XCPT_READ_ACCESS},
      {0xFC1F8000, "stur d0, [x0, #-8]", XCPT_WRITE_ACCESS},
      {0xF8227801, "str x1, [x0, x2, lsl #3]", XCPT_WRITE_ACCESS},
      {0xF8626801, "ldr x1, [x0, x2]", XCPT_READ_ACCESS},
      {0xC8027C01, "stxr w2, x1, [x0]", XCPT_WRITE_ACCESS},
      {0xC85F7C01, "ldxr x1, [x0]", XCPT_READ_ACCESS},
      {0xC89FFC01, "stlr x1, [x0]", XCPT_WRITE_ACCESS},
      {0xC8DFFC01, "ldar x1, [x0]", XCPT_READ_ACCESS},
      {0xB8210002, "ldadd w1, w2, [x0]", XCPT_WRITE_ACCESS},
      {0xF8218002, "swp x1, x2, [x0]", XCPT_WRITE_ACCESS},
      {0xC8A17C02, "cas x1, x2, [x0]", XCPT_WRITE_ACCESS},
      {0x88E1FC02, "casal w1, w2, [x0]", XCPT_WRITE_ACCESS},
      {0x4C007000, "st1 {v0.16b}, [x0]", XCPT_WRITE_ACCESS},
      {0x4C407000, "ld1 {v0.16b}, [x0]", XCPT_READ_ACCESS},
      {0x8B020020, "add x0, x1, x2", XCPT_UNKNOWN_ACCESS},
      {0xD4200000, "brk #0", XCPT_UNKNOWN_ACCESS},
      {0x14000000, "b .", XCPT_UNKNOWN_ACCESS},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(AccessKindOfA64Instruction(c.instruction), c.kind) << c.text;
  }
}

TEST(SignalsTest, TheStackExtentHoldsTheRunningStack) {
  const StackExtent stack = CurrentStackExtent();
  const auto here = reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0));
  ASSERT_NE(stack.lowest, 0u);
  EXPECT_LE(stack.lowest, here);
  EXPECT_LT(here, stack.top);
  EXPECT_EQ(stack.pageSize, static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE)));
}

}  // namespace
}  // namespace qort
