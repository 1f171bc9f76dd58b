// Every control-program call that can fail, made to fail with a number the system really
// gives for it, through the whole program as its entry runs it (start-up, dispatch, the
// refresh, the reports and the end) on the in-memory platform. Each case checks the exit
// code, the report on the screen or on standard output, what became of the files, and that
// no handle and no directory search is left open.
#include <errno.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "lifecycle/startup.h"
#include "platform/error_numbers.h"
#include "tests/support/console_test_fixture.h"
#include "tests/support/lifecycle_test_fixture.h"
#include "tests/support/memory_screen.h"
#include "tests/support/report_lines.h"
#include "tool/entry.h"

// The numbers are Linux's; the Windows C library lacks this one.
#ifndef EDQUOT
#define EDQUOT 122
#endif

namespace qort {
namespace {

constexpr int kSuccess = 0;
constexpr int kRefreshFailed = 2;
constexpr int kExceptionReport = 1;
constexpr int kColumns = 80;
constexpr int kRows = 25;
constexpr char kProgramPath[] = "/opt/mailer/bin/qort-flag";
constexpr char kName[] = "outbound/RESCAN.NOW";
constexpr char kOldContent[] = "left by the mailer";
constexpr char kNeighbour[] = "outbound/00000001.OUT";  // another file in the same directory
constexpr char kNeighbourContent[] = "mail waiting to go out";

// A call made to fail: after `skipped` calls of that name went through, the next `times`
// calls give `code`.
struct Fault {
  const char* call;
  ApiRet code;
  int skipped = 0;
  int times = 1;
};

struct Case {
  const char* what;
  std::vector<Fault> faults;
  bool fileExists;  // the semaphore file is there before the run, with content
  int exitCode;
  const char* onStandardError;              // the start of the exception report, or null for none
  std::optional<std::string> contentAfter;  // the file's content after; nullopt: absent
};

const std::string kEraseReport =
    std::string("QORT: There was an error trying to erase ") + kName + "!";

// The report of a failed I/O check, in the module named by the program's path.
constexpr char kInOutReport[] = "Exception EInOutError in module qort-flag at ";
constexpr char kInOutReportUnnamed[] = "Exception EInOutError in module qort at ";

class FaultInjectionTest : public LifecycleTest {
 protected:
  void SetUp() override {
    LifecycleTest::SetUp();
    InstallVideoSubsystem(&screen_);
    InstallKeyboardSubsystem(&screen_);
    screen_.SetCursor(kRows - 1, 0);  // a shell's prompt on the bottom row
    system_.AddDirectory("outbound");
    system_.AddFile(kNeighbour, kNeighbourContent);
  }
  void TearDown() override {
    InstallVideoSubsystem(nullptr);
    InstallKeyboardSubsystem(nullptr);
    LifecycleTest::TearDown();
  }

  // The program from its start-up to its end, through its entry: the runtime's own start
  // (the stack bound, the fault signal handlers of the process) is left out, the outermost
  // handler stands on the in-memory thread's chain. Gives the exit code.
  int RunProgram(const std::vector<std::string>& argv) {
    system_.SetArguments(argv, kProgramPath);
    RegisterOutermost();
    return ExitCodeOf([] { ProgramEntry({.runtime = false}); });
  }

  std::string ScreenText() const {
    std::string text;
    for (int row = 0; row < kRows; ++row) text += screen_.RowText(row) + "\n";
    return text;
  }

  // Nothing held at the end: no file handle, no directory search. A search whose end was
  // refused stays open in the fake; then the end must at least have been asked for.
  void ExpectNothingLeftOpen(bool searchEndRefused = false) {
    EXPECT_EQ(system_.OpenHandleCount(), 0u);
    const auto& calls = system_.Calls();
    if (searchEndRefused) {
      EXPECT_NE(std::find(calls.begin(), calls.end(), "DosFindClose 1"), calls.end());
    } else {
      EXPECT_EQ(system_.DosFindClose(1), kErrorBadHandle) << "a directory search was left open";
    }
  }

  MemoryScreen screen_{kColumns, kRows};
};

// What a run leaves, besides its exit code.
const std::string kEmpty;
const std::optional<std::string> kGone = std::nullopt;

const Case kCases[] = {
    // The existence test: a failed search counts as no file, so nothing is deleted; the
    // create then meets the same refusal (no search permission on the directory).
    {"SearchRefused",
     {{"DosFindFirst", EACCES}, {"DosOpen", EACCES}},
     true,
     kRefreshFailed,
     nullptr,
     kOldContent},
    {"SearchThroughAFile",
     {{"DosFindFirst", ENOTDIR}, {"DosOpen", ENOTDIR}},
     false,
     kRefreshFailed,
     nullptr,
     kGone},
    {"SearchThroughALinkLoop",
     {{"DosFindFirst", ELOOP}, {"DosOpen", ELOOP}},
     false,
     kRefreshFailed,
     nullptr,
     kGone},
    // Ending the search is not looked at.
    {"SearchEndRefused", {{"DosFindClose", EBADF}}, true, kSuccess, nullptr, kEmpty},
    // The delete: the erase report, nothing created, the old content kept.
    {"DeleteRefused", {{"DosDelete", EACCES}}, true, kRefreshFailed, nullptr, kOldContent},
    {"DeleteNotPermitted", {{"DosDelete", EPERM}}, true, kRefreshFailed, nullptr, kOldContent},
    {"DeleteOfADirectory", {{"DosDelete", EISDIR}}, true, kRefreshFailed, nullptr, kOldContent},
    {"DeleteOnAReadOnlyDisk", {{"DosDelete", EROFS}}, true, kRefreshFailed, nullptr, kOldContent},
    {"DeleteFailedOnTheDisk", {{"DosDelete", EIO}}, true, kRefreshFailed, nullptr, kOldContent},
    // The create: the create report with the system's number, nothing left open.
    {"CreateRefused", {{"DosOpen", EACCES}}, false, kRefreshFailed, nullptr, kGone},
    {"CreateInAMissingDirectory", {{"DosOpen", ENOENT}}, false, kRefreshFailed, nullptr, kGone},
    {"CreateOverADirectory", {{"DosOpen", EISDIR}}, false, kRefreshFailed, nullptr, kGone},
    {"CreateOnAFullDisk", {{"DosOpen", ENOSPC}}, true, kRefreshFailed, nullptr, kGone},
    {"CreateOverTheQuota", {{"DosOpen", EDQUOT}}, false, kRefreshFailed, nullptr, kGone},
    {"CreateInterrupted", {{"DosOpen", EINTR}}, false, kRefreshFailed, nullptr, kGone},
    {"CreateNotPermitted", {{"DosOpen", EPERM}}, false, kRefreshFailed, nullptr, kGone},
    // The close: the record's last write or the close itself fails. The handle is given back
    // all the same, and the I/O check ends the program with the exception report.
    {"LastWriteOnAFullDisk", {{"DosWrite", ENOSPC}}, true, kExceptionReport, kInOutReport, kEmpty},
    {"LastWriteFailedOnTheDisk",
     {{"DosWrite", EIO}},
     false,
     kExceptionReport,
     kInOutReport,
     kEmpty},
    {"CloseFailedOnTheDisk", {{"DosClose", EIO}}, true, kExceptionReport, kInOutReport, kEmpty},
    {"CloseOnAFullDisk", {{"DosClose", ENOSPC}}, false, kExceptionReport, kInOutReport, kEmpty},
    {"CloseInterrupted", {{"DosClose", EINTR}}, true, kExceptionReport, kInOutReport, kEmpty},
    // The report itself: its write to standard output is not looked at, and a program whose
    // path cannot be read is named by the fallback name.
    {"ReportToAClosedPipe",
     {{"DosClose", EIO}, {"DosWrite", EPIPE, 1}},
     true,
     kExceptionReport,
     nullptr,
     kEmpty},
    {"ProgramPathMissing",
     {{"DosClose", EIO}, {"DosQueryModuleName", ENOENT}},
     true,
     kExceptionReport,
     kInOutReportUnnamed,
     kEmpty},
    {"ProgramPathRefused",
     {{"DosClose", EIO}, {"DosQueryModuleName", EACCES}},
     false,
     kExceptionReport,
     kInOutReportUnnamed,
     kEmpty},
};

class FailingCallTest : public FaultInjectionTest, public ::testing::WithParamInterface<Case> {};

TEST_P(FailingCallTest, EndsTheWayItsPathPromises) {
  const Case& c = GetParam();
  if (c.fileExists) system_.AddFile(kName, kOldContent);
  for (const Fault& fault : c.faults) {
    if (fault.skipped > 0) system_.FailNext(fault.call, NO_ERROR, fault.skipped);
    system_.FailNext(fault.call, fault.code, fault.times);
  }

  EXPECT_EQ(RunProgram({"qort", kName}), c.exitCode);

  const std::string screen = ScreenText();
  if (c.exitCode == kRefreshFailed) {
    // The erase report when the delete failed, else the create report, each with the number
    // and the system's words for it.
    const bool deleteFailed = std::string(c.faults[0].call) == "DosDelete";
    if (deleteFailed) {
      EXPECT_NE(screen.find(kEraseReport), std::string::npos) << screen;
    }
    const std::string number = ReportNumberLine(static_cast<std::int32_t>(c.faults.back().code));
    EXPECT_NE(screen.find(number), std::string::npos) << screen;
    EXPECT_EQ(CurrentAttribute, kLightGrey);
  } else {
    EXPECT_EQ(screen.find("QORT"), std::string::npos) << screen;
  }
  if (c.onStandardError != nullptr) {
    EXPECT_EQ(Err().rfind(c.onStandardError, 0), 0u) << Err();
    // Whatever the screen showed, the report starts a line of its own.
    EXPECT_EQ(screen_.CountCalls("EndScreenLine"), 1);
  } else {
    EXPECT_EQ(Err(), "");
  }
  EXPECT_EQ(Out(), "");
  if (c.contentAfter.has_value()) {
    ASSERT_NE(system_.Find(kName), nullptr);
    EXPECT_EQ(system_.Find(kName)->content, *c.contentAfter);
  } else {
    EXPECT_EQ(system_.Find(kName), nullptr);
  }
  ASSERT_NE(system_.Find(kNeighbour), nullptr);
  EXPECT_EQ(system_.Find(kNeighbour)->content, kNeighbourContent);
  ExpectNothingLeftOpen(std::string(c.faults[0].call) == "DosFindClose");
}

void PrintTo(const Case& c, std::ostream* out) {
  *out << c.what;
}

std::string CaseName(const ::testing::TestParamInfo<Case>& param) {
  return param.param.what;
}

INSTANTIATE_TEST_SUITE_P(EveryCall, FailingCallTest, ::testing::ValuesIn(kCases), CaseName);

// Started again in the same process, without anything put back between the runs (as a test or
// a fuzz target does): the second run reports as the first would, and a Ctrl-C is still
// decided by the console's break check.
TEST_F(FaultInjectionTest, TheProgramStartsAgainInTheSameProcess) {
  system_.AddFile(kName, kOldContent);
  EXPECT_EQ(RunProgram({"qort", kName}), kSuccess);
  system_.FailNext("DosClose", EIO);
  EXPECT_EQ(RunProgram({"qort", kName}), kExceptionReport);
  EXPECT_EQ(Err().rfind(kInOutReport, 0), 0u) << Err();
  BreakCheckEnabled = false;
  ExceptionReportRecord interrupt{};
  interrupt.ExceptionNum = XCPT_SIGNAL;
  interrupt.cParameters = 1;
  interrupt.ExceptionInfo[0] = XCPT_SIGNAL_INTR;
  EXPECT_EQ(DispatchException(&interrupt, nullptr), NO_ERROR) << "the Ctrl-C is dismissed";
  ExpectNothingLeftOpen();
}

// Without an argument and with a help switch the program ends with its screen and its own
// exit code (kRefreshFailed: nothing was refreshed; 0 for the help page) even when standard
// output cannot be asked for its type (it was closed before the start).
struct ScreenCase {
  const char* argument;
  int exitCode;
};

class ScreenWithoutStandardOutputTest : public FaultInjectionTest,
                                        public ::testing::WithParamInterface<ScreenCase> {};

TEST_P(ScreenWithoutStandardOutputTest, EndsWithItsCode) {
  system_.FailNext("DosQueryHType", EBADF);
  EXPECT_EQ(RunProgram({"qort", GetParam().argument}), GetParam().exitCode);
  EXPECT_NE(ScreenText().find("QORT"), std::string::npos);
  EXPECT_EQ(Out(), "");
  ExpectNothingLeftOpen();
}

INSTANTIATE_TEST_SUITE_P(UsageAndHelp, ScreenWithoutStandardOutputTest,
                         ::testing::Values(ScreenCase{"", kRefreshFailed},
                                           ScreenCase{"/?", kSuccess}));

}  // namespace
}  // namespace qort
