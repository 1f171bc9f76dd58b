// The outermost handler and the exception layer in one process, on the in-memory control
// program: reports on handle 1, run-time error lines on handle 2, the end as ProcessExit.
#include "lifecycle/exception_layer.h"

#include <errno.h>

#include <string>

#include "lifecycle/protected_block.h"
#include "platform/error_numbers.h"
#include "platform/line_end.h"
#include "platform/xcpt.h"
#include "tests/support/lifecycle_test_fixture.h"

namespace qort {
namespace {

constexpr std::uintptr_t kAddress = 0x40215C;
// A data address as high as the processor's addresses go (a stack's): it prints whole.
constexpr bool kWideAddresses = sizeof(std::uintptr_t) > sizeof(std::uint32_t);
constexpr auto kHighAddress =
    static_cast<std::uintptr_t>(kWideAddresses ? 0x7FFC12345678 : 0xFFFC1234);
constexpr const char* kHighAddressText = kWideAddresses ? "7FFC12345678" : "FFFC1234";
// Every line of a report and of a run-time error line ends as the system's text files do.
const std::string kEnd(kTextLineEnd);

ExceptionReportRecord SystemReport(std::uint32_t number, std::uintptr_t info0 = 0,
                                   std::uintptr_t info1 = 0) {
  ExceptionReportRecord report{};
  report.ExceptionNum = number;
  report.ExceptionAddress = kAddress;
  report.cParameters = 2;
  report.ExceptionInfo[0] = info0;
  report.ExceptionInfo[1] = info1;
  return report;
}

class ExceptionLayerTest : public LifecycleTest {
 protected:
  void SetUp() override {
    LifecycleTest::SetUp();
    system_.SetArguments({"qort"}, "/opt/tools/QORT.EXE");
    RegisterOutermost();
  }
  int Raise(ExceptionReportRecord report) {
    return ExitCodeOf([&] { DosRaiseException(&report); });
  }
};

TEST_F(ExceptionLayerTest, SystemExceptionsBecomeTheirClassesAndMessages) {
  InstallExceptionLayer();
  struct Case {
    ExceptionReportRecord report;
    const char* className;
    std::string message;
  };
  const Case cases[] = {
      {SystemReport(XCPT_INTEGER_DIVIDE_BY_ZERO), "EDivByZero", "Division by zero."},
      {SystemReport(XCPT_ARRAY_BOUNDS_EXCEEDED), "ERangeError", "Range check error."},
      {SystemReport(XCPT_INTEGER_OVERFLOW), "EIntOverflow", "Integer overflow."},
      {SystemReport(XCPT_FLOAT_INVALID_OPERATION), "EInvalidOp",
       "Invalid floating point operation."},
      {SystemReport(XCPT_FLOAT_INEXACT_RESULT), "EInvalidOp", "Invalid floating point operation."},
      {SystemReport(XCPT_FLOAT_STACK_CHECK), "EInvalidOp", "Invalid floating point operation."},
      {SystemReport(XCPT_FLOAT_DIVIDE_BY_ZERO), "EZeroDivide", "Floating point division by zero."},
      {SystemReport(XCPT_FLOAT_OVERFLOW), "EOverflow", "Floating point overflow."},
      {SystemReport(XCPT_FLOAT_UNDERFLOW), "EUnderflow", "Floating point underflow."},
      {SystemReport(XCPT_FLOAT_DENORMAL_OPERAND), "EUnderflow", "Floating point underflow."},
      {SystemReport(XCPT_PRIVILEGED_INSTRUCTION), "EPrivilege", "Privileged instruction."},
      {SystemReport(XCPT_SIGNAL, XCPT_SIGNAL_INTR), "EControlC", "Control-C hit."},
      {SystemReport(XCPT_UNABLE_TO_GROW_STACK), "EStackOverflow", "Stack overflow."},
      {SystemReport(XCPT_ACCESS_VIOLATION, XCPT_READ_ACCESS, 0x10), "EAccessViolation",
       "Access violation at address 0040215C. Read of address 00000010."},
      {SystemReport(XCPT_ACCESS_VIOLATION, XCPT_WRITE_ACCESS, kHighAddress), "EAccessViolation",
       std::string("Access violation at address 0040215C. Write of address ") + kHighAddressText +
           "."},
      {SystemReport(XCPT_ILLEGAL_INSTRUCTION), "EExternalException",
       "External exception C000001C."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.className);
    system_.ClearCalls();
    const std::string before = Err();
    EXPECT_EQ(Raise(c.report), 1);
    EXPECT_EQ(Err().substr(before.size()), std::string("Exception ") + c.className +
                                               " in module QORT.EXE at 0040215C." + kEnd +
                                               c.message + kEnd);
    ExceptionRoomUsed = 0;  // the room again for the next case
  }
  EXPECT_EQ(Out(), "");
}

TEST_F(ExceptionLayerTest, BaseLayerEndsWithTheFallbackNumber) {
  struct Case {
    std::uint32_t number;
    int exitCode;
  };
  const Case cases[] = {
      {XCPT_ARRAY_BOUNDS_EXCEEDED, 201},   {XCPT_FLOAT_DENORMAL_OPERAND, 209},
      {XCPT_FLOAT_DIVIDE_BY_ZERO, 200},    {XCPT_FLOAT_INEXACT_RESULT, 208},
      {XCPT_FLOAT_INVALID_OPERATION, 207}, {XCPT_FLOAT_OVERFLOW, 205},
      {XCPT_FLOAT_STACK_CHECK, 207},       {XCPT_FLOAT_UNDERFLOW, 206},
      {XCPT_INTEGER_DIVIDE_BY_ZERO, 200},  {XCPT_INTEGER_OVERFLOW, 215},
      {XCPT_PRIVILEGED_INSTRUCTION, 218},  {XCPT_ACCESS_VIOLATION, 216},
      {XCPT_UNABLE_TO_GROW_STACK, 202},    {XCPT_ILLEGAL_INSTRUCTION, 217},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.number);
    const std::string before = Err();
    EXPECT_EQ(Raise(SystemReport(c.number)), c.exitCode);
    char expected[80];
    std::snprintf(expected, sizeof expected, "Runtime error %d at 0040215C (Exception %08X) TID=1.",
                  c.exitCode, c.number);
    EXPECT_EQ(Err().substr(before.size()), expected + kEnd);
  }
  EXPECT_EQ(Out(), "");
}

TEST_F(ExceptionLayerTest, LeftToTheSystemWithoutAnEnd) {
  // The system's own exceptions, a signal under the base layer, and anything met while the
  // chain unwinds are passed on: the dispatch finds no handler and nothing ends.
  for (std::uint32_t number : {XCPT_GUARD_PAGE_VIOLATION, XCPT_PROCESS_TERMINATE,
                               XCPT_ASYNC_PROCESS_TERMINATE, XCPT_UNWIND, XCPT_SIGNAL}) {
    ExceptionReportRecord report = SystemReport(number);
    EXPECT_EQ(DosRaiseException(&report), ERROR_EXCEPTION_NOT_HANDLED) << number;
  }
  InstallExceptionLayer();
  ExceptionReportRecord unwinding = SystemReport(XCPT_ACCESS_VIOLATION);
  unwinding.fHandlerFlags = EH_UNWINDING;
  EXPECT_EQ(DosRaiseException(&unwinding), ERROR_EXCEPTION_NOT_HANDLED);
  EXPECT_EQ(Out(), "");
  EXPECT_EQ(Err(), "");
}

ExceptionHookFunction predecessorHook = nullptr;
std::string hookCalls;

ExceptionDisposition DecliningHook(ExceptionReportRecord*, ExceptionRegistrationRecord*,
                                   ContextRecord*, void*) {
  hookCalls += ExceptionHook == nullptr ? "declining(slot empty) " : "declining(slot full) ";
  ExceptionHook = predecessorHook;
  return XCPT_CONTINUE_SEARCH;
}
ExceptionDisposition DismissingHook(ExceptionReportRecord* report, ExceptionRegistrationRecord*,
                                    ContextRecord*, void*) {
  hookCalls += "dismissing ";
  return report->ExceptionNum == XCPT_SIGNAL ? XCPT_CONTINUE_EXECUTION : XCPT_CONTINUE_SEARCH;
}

TEST_F(ExceptionLayerTest, HooksAreAskedFirstEachWithTheSlotEmptied) {
  InstallExceptionLayer();
  hookCalls.clear();
  predecessorHook = DismissingHook;
  ExceptionHook = DecliningHook;
  ExceptionReportRecord signal = SystemReport(XCPT_SIGNAL, XCPT_SIGNAL_INTR);
  EXPECT_EQ(DosRaiseException(&signal), NO_ERROR);  // dismissed: the program goes on
  EXPECT_EQ(hookCalls, "declining(slot empty) dismissing ");
  EXPECT_EQ(ExceptionHook, DecliningHook);  // the slot gets its content back

  // Both decline a fault: it takes its ordinary course.
  hookCalls.clear();
  EXPECT_EQ(Raise(SystemReport(XCPT_INTEGER_DIVIDE_BY_ZERO)), 1);
  EXPECT_EQ(hookCalls, "declining(slot empty) dismissing ");
  EXPECT_EQ(Err(), "Exception EDivByZero in module QORT.EXE at 0040215C." + kEnd +
                       "Division by zero." + kEnd);
}

ExceptionDisposition DismissingEverything(ExceptionReportRecord*, ExceptionRegistrationRecord*,
                                          ContextRecord*, void*) {
  ExceptionHook = DismissingEverything;
  return XCPT_CONTINUE_EXECUTION;
}

TEST_F(ExceptionLayerTest, AFaultCannotBeDismissed) {
  InstallExceptionLayer();
  ExceptionReportRecord fault = SystemReport(XCPT_ACCESS_VIOLATION, XCPT_READ_ACCESS, 0);
  fault.fHandlerFlags = EH_NONCONTINUABLE;
  // A hook that dismisses the refusal as well: the fault is left to the system.
  ExceptionHook = DismissingEverything;
  EXPECT_EQ(DosRaiseException(&fault), ERROR_EXCEPTION_NOT_HANDLED);
  EXPECT_EQ(Err(), "");
  // Without the hook the refusal is reported like any other exception.
  ExceptionHook = [](ExceptionReportRecord* report, ExceptionRegistrationRecord*, ContextRecord*,
                     void*) -> ExceptionDisposition {
    return report->ExceptionNum == XCPT_ACCESS_VIOLATION ? XCPT_CONTINUE_EXECUTION
                                                         : XCPT_CONTINUE_SEARCH;
  };
  EXPECT_EQ(ExitCodeOf([&] { DosRaiseException(&fault); }), 1);
  EXPECT_EQ(Err(), "Exception EExternalException in module QORT.EXE at 0040215C." + kEnd +
                       "External exception C0000024." + kEnd);
}

TEST_F(ExceptionLayerTest, ProtectedBlocksCleanUpNewestFirstBeforeTheReport) {
  InstallExceptionLayer();
  std::string events;
  ExitHook = [] { DosWrite(kStandardErrorHandle, "[exit hook]", 11, nullptr); };
  EXPECT_EQ(ExitCodeOf([&] {
              ProtectedBlock outer([&] { events += "outer;" + Err() + ";"; });
              ProtectedBlock inner([&] { events += "inner;"; });
              ExceptionReportRecord report = SystemReport(XCPT_INTEGER_OVERFLOW);
              DosRaiseException(&report);
            }),
            1);
  EXPECT_EQ(events, "inner;outer;;");  // nothing was reported yet
  EXPECT_EQ(Err(), "Exception EIntOverflow in module QORT.EXE at 0040215C." + kEnd +
                       "Integer overflow." + kEnd + "[exit hook]");
}

TEST_F(ExceptionLayerTest, RuntimeErrorsBecomeExceptions) {
  InstallExceptionLayer();
  IoResult = kErrorAccessDenied;
  EXPECT_EQ(ExitCodeOf([] { RaiseRuntimeError(FailureKind::kInOutError, kAddress); }), 1);
  EXPECT_EQ(IoResult, 0);  // taken over by the exception
  EXPECT_EQ(ExitCodeOf([] { RaiseRuntimeError(FailureKind::kInvalidPointer, kAddress); }), 1);
  // Heap exhaustion needs no new object: the one made at start-up serves, room or not.
  while (AllocateExceptionRoom(1) != nullptr) {
  }
  EXPECT_EQ(ExitCodeOf([] { RaiseRuntimeError(static_cast<FailureKind>(0x81), kAddress); }), 1);
  const std::string head = " in module QORT.EXE at 0040215C." + kEnd;
  EXPECT_EQ(Err(), "Exception EInOutError" + head + "File access denied." + kEnd +
                       "Exception EInvalidPointer" + head + "Invalid pointer operation." + kEnd +
                       "Exception EOutOfMemory" + head + "Out of memory." + kEnd);
}

TEST_F(ExceptionLayerTest, BaseLayerRuntimeErrorNumbers) {
  IoResult = 100;
  EXPECT_EQ(ExitCodeOf([] { RaiseRuntimeError(FailureKind::kInOutError, kAddress); }), 100);
  EXPECT_EQ(ExitCodeOf([] { RaiseRuntimeError(FailureKind::kOutOfMemory, kAddress); }), 203);
  EXPECT_EQ(ExitCodeOf([] { RaiseRuntimeError(FailureKind::kInvalidPointer, kAddress); }), 204);
  EXPECT_EQ(Err(), "Runtime error 100 at 0040215C TID=1." + kEnd +
                       "Runtime error 203 at 0040215C TID=1." + kEnd +
                       "Runtime error 204 at 0040215C TID=1." + kEnd);
}

// The message goes by what the system means by the number; the number stays the system's.
TEST_F(ExceptionLayerTest, MakeInOutErrorMessages) {
  struct Case {
    std::int32_t number;
    const char* message;
  };
  const Case cases[] = {
#if defined(_WIN32)
    // Windows keeps the numbering the table was written for.
    {2, "File not found"},
    {3, "Invalid filename"},
    {123, "Invalid filename"},
    {206, "Invalid filename"},
    {4, "Too many open files"},
    {5, "File access denied"},
    {19, "File access denied"},
    {112, "Disk full"},
    {39, "Disk full"},
    {32, "I/O error 32"},
#else
    {ENOENT, "File not found"},
    {ENAMETOOLONG, "Invalid filename"},
    {EMFILE, "Too many open files"},
    {ENFILE, "Too many open files"},
    {EACCES, "File access denied"},
    {EPERM, "File access denied"},
    {EROFS, "File access denied"},
    {ENOSPC, "Disk full"},
    {EDQUOT, "Disk full"},
    // The numbers that had words of their own where the table was first written mean
    // something else here, and the program's own numbers have none.
    {EIO, "I/O error 5"},
    {EINTR, "I/O error 4"},
    {ESRCH, "I/O error 3"},
#endif
    {100, "I/O error 100"},
    {101, "I/O error 101"},
    {106, "I/O error 106"},
    {102, "I/O error 102"},
    {6, "I/O error 6"},
    {-2, "I/O error -2"},
    {-2147483647 - 1, "I/O error -2147483648"},
  };
  for (const Case& c : cases) {
    IoResult = c.number;
    const EInOutError* error = MakeInOutError();
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->MessageText.View(), c.message);
    EXPECT_EQ(error->IoErrorNumber, c.number);
    EXPECT_EQ(error->classRecord, &EInOutErrorClass);
    EXPECT_EQ(IoResult, 0);
    ExceptionRoomUsed = 0;  // the room again for the next case
  }
}

TEST_F(ExceptionLayerTest, ReportShapes) {
  struct Case {
    const ClassRecord* classRecord;
    std::string message;
    std::string expected;
  };
  const std::string head = " in module QORT.EXE at 0040215C." + kEnd;
  const Case cases[] = {
      // A message that already ends in a full stop gets none more; an empty one gets none, and
      // its report ends with the line of the head.
      {&ExceptionClass, "Done.", "Exception Exception" + head + "Done." + kEnd},
      {&EConvertErrorClass, "", "Exception EConvertError" + head},
      // Line breaks of the message end lines the same way; a CR in front of one stays (CR
      // CR LF on Win32).
      {&ExceptionClass, "one\ntwo\r\nthree",
       "Exception Exception" + head + "one" + kEnd + "two\r" + kEnd + "three." + kEnd},
      // An object outside the Exception classes has no message.
      {&RootObjectClass, "ignored", "Exception RootObject" + head},
  };
  for (const Case& c : cases) {
    const std::string before = Err();
    Exception* object = MakeException<Exception>(*c.classRecord);
    object->MessageText.Append(c.message);
    ShowExceptionReport(kAddress, object);
    EXPECT_EQ(Err().substr(before.size()), c.expected);
  }
}

// A report cut at its buffer still ends with a line end, so that whatever follows it (the
// shell's prompt, the next line of a log) starts a line of its own.
TEST_F(ExceptionLayerTest, LongReportIsCutAtItsBufferAndStillEndsALine) {
  Exception* object = MakeException<Exception>(ExceptionClass);
  object->MessageText.Append(std::string(240, 'm'));
  ShowExceptionReport(kAddress, object);
  ASSERT_EQ(Err().size(), kReportTextCapacity);
  EXPECT_EQ(Err().substr(0, 20), "Exception Exception ");
  EXPECT_EQ(Err().substr(Err().size() - kEnd.size() - 1), "m" + kEnd);
}

TEST_F(ExceptionLayerTest, ModuleNameFallsBackWhenTheSystemGivesNone) {
  InstallExceptionLayer();
  system_.FailNext("DosQueryModuleName", 5);
  EXPECT_EQ(Raise(SystemReport(XCPT_UNABLE_TO_GROW_STACK)), 1);
  EXPECT_EQ(Err(), "Exception EStackOverflow in module qort at 0040215C." + kEnd +
                       "Stack overflow." + kEnd);
}

// The name is the last component of the whole path, however long the path is; a path that
// the system cannot hand over whole gives the fallback, never a piece of a directory.
TEST_F(ExceptionLayerTest, ModuleNameIsTheLastComponentOfTheWholePath) {
  struct Case {
    std::string path;
    std::string name;
  };
  const std::string longDirectory = "/" + std::string(300, 'd');
  const std::string longName(200, 'n');
  const Case cases[] = {
      {longDirectory + "/flagger", "flagger"},
      {longDirectory + "/" + longName, longName},
      {longDirectory + longDirectory + "/x/qort2", "qort2"},
      {"/" + std::string(kPathRoom, 'd') + "/flagger", "qort"},
      {"", "qort"},
  };
  InstallExceptionLayer();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path.size());
    system_.SetArguments({"qort"}, c.path);
    ReportText text;
    BuildExceptionReport(kAddress, nullptr, text);
    const std::string expected = "Exception  in module " + c.name + " at 0040215C.\n";
    EXPECT_EQ(std::string(text.View()), expected.substr(0, kReportTextCapacity));
  }
}

TEST_F(ExceptionLayerTest, NoReportOutsideATextModeProcess) {
  InstallExceptionLayer();
  IsTextModeProcess = false;
  EXPECT_EQ(Raise(SystemReport(XCPT_UNABLE_TO_GROW_STACK)), 1);
  EXPECT_EQ(Err(), "");
}

}  // namespace
}  // namespace qort
