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
  ExceptionReportRecord Translate(int signal) const {
    ExceptionReportRecord report;
    TranslateFaultSignal(signal, info, &context, &report);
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
