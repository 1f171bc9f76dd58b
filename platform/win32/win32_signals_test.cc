#include "platform/win32/win32_signals.h"

#include <windows.h>

#include "gtest/gtest.h"

namespace qort {
namespace {

// Addresses in the program's code, as wide as the processor's: above 4 GiB on x86-64, where
// qort.exe is linked.
constexpr std::uintptr_t kFaultAddress = sizeof(void*) == 8 ? 0x140001234 : 0x401234;
constexpr std::uintptr_t kOtherFaultAddress = sizeof(void*) == 8 ? 0x140005678 : 0x405678;

// The system's codes against the numbers the reports know them by: the same meaning, and
// more than once a different number (C0000094 is the integer division here, a denormal
// operand in the reports' numbering).
TEST(Win32SignalsTest, EachProcessorFaultGetsTheNumberOfTheSameMeaning) {
  struct Case {
    DWORD status;
    std::uint32_t number;
  };
  const Case cases[] = {
      {0xC0000005, XCPT_ACCESS_VIOLATION},
      {0xC0000006, XCPT_ACCESS_VIOLATION},  // a page that could not be read in
      {0xC0000094, XCPT_INTEGER_DIVIDE_BY_ZERO},
      {0xC0000095, XCPT_INTEGER_OVERFLOW},
      {0xC000008C, XCPT_ARRAY_BOUNDS_EXCEEDED},
      {0xC000008E, XCPT_FLOAT_DIVIDE_BY_ZERO},
      {0xC0000091, XCPT_FLOAT_OVERFLOW},
      {0xC0000093, XCPT_FLOAT_UNDERFLOW},
      {0xC000008F, XCPT_FLOAT_INEXACT_RESULT},
      {0xC0000090, XCPT_FLOAT_INVALID_OPERATION},
      {0xC000008D, XCPT_FLOAT_DENORMAL_OPERAND},
      {0xC0000092, XCPT_FLOAT_STACK_CHECK},
      {0xC00002B4, XCPT_FLOAT_INVALID_OPERATION},  // several SSE faults at once
      {0xC00002B5, XCPT_FLOAT_INVALID_OPERATION},
      {0xC000001D, XCPT_ILLEGAL_INSTRUCTION},
      {0xC0000096, XCPT_PRIVILEGED_INSTRUCTION},
      {0xC00000FD, XCPT_UNABLE_TO_GROW_STACK},
      {0x80000003, XCPT_BREAKPOINT},
      // Not ours to report: the language's own exceptions, a guard page that the system moves
      // itself, a single step that only a debugger asks for.
      {0x20474343, 0},
      {0xE06D7363, 0},
      {0x80000001, 0},
      {0x80000004, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.status);
    EXPECT_EQ(ExceptionNumberOfStatus(c.status), c.number);
  }
}

TEST(Win32SignalsTest, AnAccessViolationNamesItsKindAndAddress) {
  struct Case {
    ULONG_PTR systemKind;  // ExceptionInformation[0]: 0 read, 1 write, 8 execute
    std::uintptr_t kind;
  };
  const Case cases[] = {
      {0, XCPT_READ_ACCESS},
      {1, XCPT_WRITE_ACCESS},
      {8, XCPT_EXECUTE_ACCESS},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.systemKind);
    EXCEPTION_RECORD record{};
    record.ExceptionCode = EXCEPTION_ACCESS_VIOLATION;
    record.ExceptionAddress = reinterpret_cast<void*>(kFaultAddress);
    record.NumberParameters = 2;
    record.ExceptionInformation[0] = c.systemKind;
    record.ExceptionInformation[1] = 0xDEAD0;
    ExceptionReportRecord report;
    ASSERT_TRUE(TranslateStructuredException(record, &report));
    EXPECT_EQ(report.ExceptionNum, XCPT_ACCESS_VIOLATION);
    EXPECT_EQ(report.ExceptionAddress, kFaultAddress);
    // A fault cannot be dismissed: going on would only meet it again.
    EXPECT_EQ(report.fHandlerFlags, EH_NONCONTINUABLE);
    EXPECT_EQ(report.cParameters, 2u);
    EXPECT_EQ(report.ExceptionInfo[0], c.kind);
    EXPECT_EQ(report.ExceptionInfo[1], 0xDEAD0u);
  }
}

TEST(Win32SignalsTest, OnlyProcessorFaultsAreTranslated) {
  EXCEPTION_RECORD record{};
  record.ExceptionCode = EXCEPTION_INT_DIVIDE_BY_ZERO;
  record.ExceptionAddress = reinterpret_cast<void*>(kOtherFaultAddress);
  ExceptionReportRecord report;
  ASSERT_TRUE(TranslateStructuredException(record, &report));
  EXPECT_EQ(report.ExceptionNum, XCPT_INTEGER_DIVIDE_BY_ZERO);
  EXPECT_EQ(report.ExceptionAddress, kOtherFaultAddress);
  EXPECT_EQ(report.cParameters, 0u);

  record.ExceptionCode = 0x20474343;  // a C++ exception on its way to its handler
  EXPECT_FALSE(TranslateStructuredException(record, &report));
}

TEST(Win32SignalsTest, EachControlEventGivesItsSignal) {
  struct Case {
    DWORD event;
    std::uintptr_t signal;
  };
  const Case cases[] = {
      {CTRL_C_EVENT, XCPT_SIGNAL_INTR},
      {CTRL_BREAK_EVENT, XCPT_SIGNAL_BREAK},
      {CTRL_CLOSE_EVENT, XCPT_SIGNAL_KILLPROC},
      {CTRL_LOGOFF_EVENT, XCPT_SIGNAL_KILLPROC},
      {CTRL_SHUTDOWN_EVENT, XCPT_SIGNAL_KILLPROC},
      {3, 0},  // no event of the system's
      {7, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.event);
    EXPECT_EQ(SignalOfControlEvent(c.event), c.signal);
  }
}

}  // namespace
}  // namespace qort
