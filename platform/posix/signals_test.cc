#include "platform/posix/signals.h"

#include <ucontext.h>

#include "gtest/gtest.h"

namespace qort {
namespace {

#if defined(__x86_64__)

constexpr std::uintptr_t kInstruction = 0x401234;
constexpr std::uintptr_t kStack = 0x7FFD00100000;

struct Fault {
  siginfo_t info{};
  ucontext_t context{};

  Fault(int code, std::uintptr_t address, std::uintptr_t pageFaultError = 0) {
    info.si_code = code;
    info.si_addr = reinterpret_cast<void*>(address);
    context.uc_mcontext.gregs[REG_RIP] = static_cast<greg_t>(kInstruction);
    context.uc_mcontext.gregs[REG_RSP] = static_cast<greg_t>(kStack);
    context.uc_mcontext.gregs[REG_ERR] = static_cast<greg_t>(pageFaultError);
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
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.number);
    const ExceptionReportRecord report = Fault(c.code, kInstruction).Translate(c.signal);
    EXPECT_EQ(report.ExceptionNum, c.number);
    EXPECT_EQ(report.ExceptionAddress, kInstruction);
  }
}

TEST(SignalsTest, AccessViolationsTellReadFromWriteAndTheAddress) {
  constexpr std::uintptr_t kWriteFault = 0x6;  // user-mode write to a page not present
  constexpr std::uintptr_t kReadFault = 0x4;
  for (int signal : {SIGSEGV, SIGBUS}) {
    const ExceptionReportRecord write = Fault(SEGV_MAPERR, 0, kWriteFault).Translate(signal);
    EXPECT_EQ(write.ExceptionNum, XCPT_ACCESS_VIOLATION);
    EXPECT_EQ(write.ExceptionAddress, kInstruction);
    EXPECT_EQ(write.ExceptionInfo[0], XCPT_WRITE_ACCESS);
    EXPECT_EQ(write.ExceptionInfo[1], 0u);
    const ExceptionReportRecord read = Fault(SEGV_ACCERR, 0xDEAD0, kReadFault).Translate(signal);
    EXPECT_EQ(read.ExceptionInfo[0], XCPT_READ_ACCESS);
    EXPECT_EQ(read.ExceptionInfo[1], 0xDEAD0u);
  }
}

TEST(SignalsTest, FaultJustBelowTheStackPointerIsTheStackThatCannotGrow) {
  EXPECT_EQ(Fault(SEGV_MAPERR, kStack - 8, 0x6).Translate(SIGSEGV).ExceptionNum,
            XCPT_UNABLE_TO_GROW_STACK);
  EXPECT_EQ(Fault(SEGV_MAPERR, kStack - 0x10000000, 0x6).Translate(SIGSEGV).ExceptionNum,
            XCPT_ACCESS_VIOLATION);
}

// Only a missing page in the guard area under the stack, reached by the stack pointer, is a
// stack that could not grow. Every other fault near the stack is an access violation.
TEST(SignalsTest, StackOverflowOnlyInTheGuardAreaBelowTheStack) {
  constexpr std::uintptr_t kMiB = 1024 * 1024;
  constexpr std::uintptr_t kTop = 0x7FFD00800000;
  constexpr std::uintptr_t kLimit = 8 * kMiB;
  constexpr std::uintptr_t kFloor = kTop - kLimit;  // the most the stack may reach
  const StackExtent atItsLimit{kFloor, kTop, kLimit};
  const StackExtent small{kTop - 132 * 1024, kTop, kLimit};
  const StackExtent unlimited{kTop - 132 * 1024, kTop, 0};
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
       small.lowest + 64 * 1024, small, SEGV_MAPERR, false},
      {"a page there that refused the access", small.lowest - 64, small.lowest, small, SEGV_ACCERR,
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
    Fault fault(c.code, c.address, 0x6);
    fault.context.uc_mcontext.gregs[REG_RSP] = static_cast<greg_t>(c.stackPointer);
    const ExceptionReportRecord report = fault.Translate(SIGSEGV, c.stack);
    EXPECT_EQ(report.ExceptionNum, c.overflow ? XCPT_UNABLE_TO_GROW_STACK : XCPT_ACCESS_VIOLATION);
    if (!c.overflow) {
      EXPECT_EQ(report.ExceptionInfo[1], c.address);
    }
  }
  // A bus error is never the stack.
  EXPECT_EQ(Fault(SEGV_MAPERR, kStack - 8, 0x6).Translate(SIGBUS).ExceptionNum,
            XCPT_ACCESS_VIOLATION);
}

TEST(SignalsTest, TheStackExtentHoldsTheRunningStack) {
  const StackExtent stack = CurrentStackExtent();
  const auto here = reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0));
  ASSERT_NE(stack.lowest, 0u);
  EXPECT_LE(stack.lowest, here);
  EXPECT_LT(here, stack.top);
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

#endif  // __x86_64__

}  // namespace
}  // namespace qort
