#include "tool/refresh.h"

#include <gtest/gtest.h>

#include <climits>
#include <sstream>
#include <string>
#include <vector>

#include "platform/error_meaning.h"
#include "platform/error_numbers.h"
#include "platform/xcpt.h"
#include "tests/support/report_lines.h"
#include "tests/support/system_error_numbers.h"
#include "tests/support/tool_test_fixture.h"
#include "tool/dispatch.h"

namespace qort {
namespace {

using Calls = std::vector<std::string>;

constexpr std::uint8_t kGrey = 0x07;
constexpr std::uint8_t kRed = 0x0C;
constexpr std::uint8_t kCyan = 0x0B;
constexpr std::uint8_t kWhite = 0x0F;

TEST(IntegerToTextTest, SignAndDigitsWithoutPadding) {
  struct Case {
    std::int32_t value;
    const char* text;
  };
  const Case cases[] = {{0, "0"},
                        {2, "2"},
                        {110, "110"},
                        {-1, "-1"},
                        {INT32_MAX, "2147483647"},
                        {INT32_MIN, "-2147483648"}};
  for (const Case& c : cases) EXPECT_EQ(IntegerToText(c.value).View(), c.text) << c.value;
}

class RefreshTest : public ToolTestFixture {
 protected:
  // The refresh as phase 2 runs it, with the cursor where a shell leaves it.
  int Refresh(std::string_view name) {
    SemaphoreName = ShortText(name);
    ErrorNumber = 0;
    StartConsoleAt(kPrompt);
    return Run(RefreshSemaphore);
  }
  std::string FindFirst(const std::string& name) {
    return "DosFindFirst " + name + " 0x37 dir=-1 count=1 level=1";
  }
  std::string Open(const std::string& name) {
    return "DosOpen " + name + " 0x12 0x42 size=0 attribute=0";
  }

  // The cursor stands on row 3 of a screen with something above it.
  static constexpr Place kPrompt{3, 0};
  // The end of a process that an interruption ends, as the system ends it.
  const std::string kInterruptedExit =
      "DosExit " + std::to_string(MemoryControlProgram::kInterruptedExitCode);
};

// The same calls and the same end whether the file is still there at the delete or a
// consumer took it since the existence test: the delete finds nothing, which is the state it
// was for, and the create follows.
TEST_F(RefreshTest, AnExistingFileIsDeletedAndCreatedAnewSilently) {
  for (const bool consumerTakesIt : {false, true}) {
    SCOPED_TRACE(consumerTakesIt ? "taken before the delete" : "still there");
    system_.ClearCalls();
    system_.AddFile("RESCAN.NOW", "old content");
    if (consumerTakesIt) {
      system_.BeforeNext("DosDelete", [this] { system_.Remove("RESCAN.NOW"); });
    }
    EXPECT_EQ(Refresh("RESCAN.NOW"), kReturned);
    const std::string handle = std::to_string(SemaphoreFile.Handle);
    EXPECT_EQ(system_.Calls(),
              (Calls{FindFirst("RESCAN.NOW"), "DosFindClose 1", "DosDelete RESCAN.NOW",
                     Open("RESCAN.NOW"), "DosWrite " + handle + " 0", "DosClose " + handle}));
    ASSERT_NE(system_.Find("RESCAN.NOW"), nullptr);
    EXPECT_EQ(system_.Find("RESCAN.NOW")->content, "");
    EXPECT_EQ(system_.OpenHandleCount(), 0u);
    EXPECT_EQ(SemaphoreFile.State, FileClosed);
    EXPECT_EQ(ErrorNumber, 0);
    EXPECT_TRUE(screen_.Calls().empty()) << "a refresh shows nothing: " << screen_.Calls()[0];
  }
}

TEST_F(RefreshTest, AMissingFileIsCreatedWithoutADelete) {
  EXPECT_EQ(Refresh("my file.flg"), kReturned);
  EXPECT_EQ(system_.Calls(),
            (Calls{FindFirst("my file.flg"), Open("my file.flg"), "DosWrite 3 0", "DosClose 3"}));
  EXPECT_TRUE(system_.Exists("my file.flg"));
  EXPECT_TRUE(screen_.Calls().empty());
}

// The longest name the record holds, with no byte behind it in the name's own room: looked
// for, deleted and created whole.
TEST_F(RefreshTest, ANameOfTheFullLengthIsUsedWhole) {
  const std::string name(ShortText::kCapacity, 'n');
  system_.AddFile(name, "old content");
  EXPECT_EQ(Refresh(name), kReturned);
  const std::string handle = std::to_string(SemaphoreFile.Handle);
  EXPECT_EQ(system_.Calls(),
            (Calls{FindFirst(name), "DosFindClose 1", "DosDelete " + name, Open(name),
                   "DosWrite " + handle + " 0", "DosClose " + handle}));
  ASSERT_NE(system_.Find(name), nullptr);
  EXPECT_EQ(system_.Find(name)->content, "");
}

TEST_F(RefreshTest, ARefusedDeleteShowsTheEraseReportAndCreatesNothing) {
  system_.AddFile("RESCAN.NOW", "old content");
  system_.FailNext("DosDelete", kErrorAccessDenied);
  EXPECT_EQ(Refresh("RESCAN.NOW"), kExitRefreshFailed);
  EXPECT_EQ(system_.Calls(), (Calls{FindFirst("RESCAN.NOW"), "DosFindClose 1",
                                    "DosDelete RESCAN.NOW", "DosExit 2"}));
  EXPECT_EQ(system_.Find("RESCAN.NOW")->content, "old content");

  Place at = kPrompt;
  ExpectRestOfRowBlank(at, kGrey);
  ExpectText(at, "QORT: There was an error trying to erase ", kRed);
  ExpectText(at, "RESCAN.NOW", kWhite);
  ExpectText(at, "!", kRed);
  ExpectRestOfRowBlank(at, kGrey);
  ExpectRestOfRowBlank(at, kGrey);
  ExpectText(at, "Please make sure it is not write-protected by another program.", kCyan);
  ExpectRestOfRowBlank(at, kGrey);
  // Then the delete's number and the system's words for it, as the create report ends.
  ExpectText(at, "The error reported was: ", kCyan);
  ExpectText(at, std::to_string(kErrorAccessDenied), kWhite);
  ExpectText(at, ReportCause(kErrorAccessDenied), kCyan);
  ExpectText(at, ".", kRed);
  ExpectCursorAt(at);  // right behind the full stop
  ExpectRestOfRowBlank(at, kGrey);
  EXPECT_EQ(CurrentAttribute, kGrey);
}

// A name the delete will not touch (under wine, a link that every call follows to what it
// leads to) is the create's to refuse: it meets the same there, and the create report shows
// the number both give. Nothing is deleted.
TEST_F(RefreshTest, ANameTheDeleteLeavesAloneIsRefusedByTheCreate) {
  system_.AddFile("RESCAN.NOW", "old content");
  system_.FailNext("DosDelete", kErrorFileExists);
  system_.FailNext("DosOpen", kErrorFileExists);
  EXPECT_EQ(Refresh("RESCAN.NOW"), kExitRefreshFailed);
  EXPECT_EQ(system_.Calls(), (Calls{FindFirst("RESCAN.NOW"), "DosFindClose 1",
                                    "DosDelete RESCAN.NOW", Open("RESCAN.NOW"), "DosExit 2"}));
  EXPECT_EQ(system_.Find("RESCAN.NOW")->content, "old content");
  EXPECT_EQ(screen_.RowText(4).rfind("QORT: There was an error trying to create RESCAN.NOW!", 0),
            0u)
      << screen_.RowText(4);
  EXPECT_EQ(screen_.RowText(6), ReportNumberLine(kErrorFileExists));
}

TEST_F(RefreshTest, AFailedCreateShowsTheCreateReportWithTheSystemsNumber) {
  system_.AddFile("old.flg", "old content");
  system_.FailNext("DosOpen", 110);
  EXPECT_EQ(Refresh("old.flg"), kExitRefreshFailed);
  // The delete came first, so the old file is gone; the record was never opened, so there
  // is nothing to close.
  EXPECT_EQ(system_.Calls(), (Calls{FindFirst("old.flg"), "DosFindClose 1", "DosDelete old.flg",
                                    Open("old.flg"), "DosExit 2"}));
  EXPECT_FALSE(system_.Exists("old.flg"));
  EXPECT_EQ(ErrorNumber, 110);
  EXPECT_EQ(SemaphoreFile.State, FileClosed);

  Place at = kPrompt;
  ExpectRestOfRowBlank(at, kGrey);
  ExpectText(at, "QORT: There was an error trying to create ", kRed);
  ExpectText(at, "old.flg", kWhite);
  ExpectText(at, "!", kRed);
  ExpectRestOfRowBlank(at, kGrey);
  ExpectRestOfRowBlank(at, kGrey);
  ExpectText(at, "The error reported was: ", kCyan);
  ExpectText(at, "110", kWhite);
  ExpectText(at, ReportCause(110), kCyan);
  ExpectText(at, ".", kRed);
  ExpectCursorAt(at);  // right behind the full stop
  ExpectRestOfRowBlank(at, kGrey);
  EXPECT_EQ(CurrentAttribute, kGrey);
}

TEST_F(RefreshTest, ADirectoryIsNeverDeletedAndItsCreateFails) {
  system_.AddDirectory("outbound");
  EXPECT_EQ(Refresh("outbound"), kExitRefreshFailed);
  EXPECT_EQ(system_.Calls(),
            (Calls{FindFirst("outbound"), "DosFindClose 1", Open("outbound"), "DosExit 2"}));
  EXPECT_EQ(ErrorNumber, static_cast<std::int32_t>(kErrorIsDirectory));
  EXPECT_EQ(screen_.RowText(6), ReportNumberLine(kErrorIsDirectory));
}

// A number the system has no words for shows alone: no empty parentheses behind it.
TEST_F(RefreshTest, ANumberWithoutTheSystemsWordsShowsAlone) {
  constexpr std::int32_t kWordless = 9999;
  ErrorWords words;
  DescribeErrorNumber(kWordless, words);
  ASSERT_TRUE(words.Empty()) << words.View();
  system_.FailNext("DosOpen", kWordless);
  EXPECT_EQ(Refresh("RESCAN.NOW"), kExitRefreshFailed);
  EXPECT_EQ(screen_.RowText(6), "The error reported was: 9999.");
}

TEST_F(RefreshTest, AMissingDirectoryGivesTheSystemsNumberWithoutADelete) {
  EXPECT_EQ(Refresh("no/such/flag"), kExitRefreshFailed);
  EXPECT_EQ(system_.Calls(), (Calls{FindFirst("no/such/flag"), Open("no/such/flag"), "DosExit 2"}));
  EXPECT_EQ(screen_.RowText(6), ReportNumberLine(kErrorPathNotFound));
}

TEST_F(RefreshTest, ATooLongNameIsRefusedBeforeAnyFileIsLookedAt) {
  const std::string kept(ShortText::kCapacity, 'n');
  // As dispatch leaves a name too long to hold: its first 255 bytes, and the name whole.
  const std::string given = kept + std::string(300, 't');
  SemaphoreNameAsGiven = given;
  system_.AddFile(kept, "must stay");
  EXPECT_EQ(Refresh(given), kExitRefreshFailed);
  EXPECT_EQ(system_.Calls(), Calls{"DosExit 2"});
  EXPECT_EQ(system_.Find(kept)->content, "must stay");
  EXPECT_EQ(ErrorNumber, kErrorNameTooLong);

  // The echo is the name as given, in full, wrapping at the right edge.
  Place at = kPrompt;
  ExpectRestOfRowBlank(at, kGrey);
  ExpectText(at, "QORT: There was an error trying to create ", kRed);
  ExpectText(at, given, kWhite);
  ExpectText(at, "!", kRed);
  ExpectRestOfRowBlank(at, kGrey);
  ExpectRestOfRowBlank(at, kGrey);
  ExpectText(at, "The error reported was: ", kCyan);
  ExpectText(at, std::to_string(kErrorNameTooLong), kWhite);
  ExpectText(at, ReportCause(kErrorNameTooLong), kCyan);
  ExpectText(at, ".", kRed);
  ExpectCursorAt(at);
}

// Other programs act between the calls of a refresh: another refresh makes the flag anew,
// someone plants something else at the name, an interruption arrives.

TEST_F(RefreshTest, WhatAppearsBetweenTheDeleteAndTheCreate) {
  using Kind = MemoryControlProgram::EntryKind;
  struct Case {
    const char* what;
    Kind kind;
    ApiRet error;
  };
  const Case cases[] = {
      // Another refresh made the file meanwhile, or someone planted a link: deleted in turn
      // and made anew, never opened; the refresh holds.
      {"a regular file", Kind::kFile, NO_ERROR},
      {"a symbolic link", Kind::kSymbolicLink, NO_ERROR},
      // Nothing else is a flag: never opened, never deleted, the create report.
      {"a FIFO", Kind::kFifo, kErrorFileExists},
      {"a socket", Kind::kSocket, kErrorFileExists},
      {"a device", Kind::kCharacterDevice, kErrorFileExists},
      {"a directory", Kind::kDirectory, kErrorIsDirectory},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    system_.AddFile("flag", "old content");
    system_.BeforeNext("DosOpen", [this, &c] {
      if (c.kind == Kind::kFile) {
        system_.AddFile("flag", "written meanwhile");
      } else if (c.kind == Kind::kDirectory) {
        system_.AddDirectory("flag");
      } else {
        system_.AddDevice("flag", c.kind);
      }
    });
    const bool refreshed = c.error == NO_ERROR;
    EXPECT_EQ(Refresh("flag"), refreshed ? kReturned : kExitRefreshFailed);
    ASSERT_NE(system_.Find("flag"), nullptr);
    EXPECT_EQ(system_.Find("flag")->kind, refreshed ? Kind::kFile : c.kind);
    EXPECT_EQ(system_.OpenHandleCount(), 0u);
    EXPECT_EQ(ErrorNumber, static_cast<std::int32_t>(c.error));
    if (refreshed) {
      EXPECT_EQ(system_.Find("flag")->content, "");
    } else {
      EXPECT_EQ(system_.Calls().back(), "DosExit 2");
      // The row may still hold the end of a longer report of an earlier case.
      const std::string line = ReportNumberLine(static_cast<std::int32_t>(c.error));
      EXPECT_EQ(screen_.RowText(6).substr(0, line.size()), line);
    }
    system_.Remove("flag");
    system_.ClearCalls();
  }
}

// A name that cannot be looked at is left alone: neither deleted nor created, the create
// report with the look's own number. Only a name that is not there counts as no file.
TEST_F(RefreshTest, AFailedLookEndsTheRefreshBeforeAnyDeleteOrCreate) {
  for (const ApiRet error :
       {kErrorAccessDenied, kErrorLinkLoop, kErrorNotADirectory, kErrorDeviceFailure}) {
    SCOPED_TRACE(error);
    system_.AddFile("flag", "old content");
    system_.FailNext("DosFindFirst", error);
    EXPECT_EQ(Refresh("flag"), kExitRefreshFailed);
    EXPECT_EQ(system_.Calls(), (Calls{FindFirst("flag"), "DosExit 2"}));
    EXPECT_EQ(system_.Find("flag")->content, "old content");
    EXPECT_EQ(ErrorNumber, static_cast<std::int32_t>(error));
    // The row may still hold the end of a longer report of an earlier case.
    const std::string line = ReportNumberLine(static_cast<std::int32_t>(error));
    EXPECT_EQ(screen_.RowText(6).substr(0, line.size()), line);
    system_.ClearCalls();
  }
}

// Until the delete an interruption ends the program at once, and the flag stays as it was.
TEST_F(RefreshTest, AnInterruptionDuringTheExistenceTestLeavesTheFlagUntouched) {
  system_.AddFile("RESCAN.NOW", "old content");
  system_.BeforeNext("DosFindFirst", [this] { system_.Interrupt(XCPT_SIGNAL_INTR); });
  EXPECT_EQ(Refresh("RESCAN.NOW"), static_cast<int>(MemoryControlProgram::kInterruptedExitCode));
  EXPECT_EQ(system_.Calls(), (Calls{"interrupt 0x1", "DosGetInfoBlocks", kInterruptedExit}));
  EXPECT_EQ(system_.Find("RESCAN.NOW")->content, "old content");
}

// An interruption that arrives while a failed create is being reported waits for the whole
// report, then ends the program as it would have.
TEST_F(RefreshTest, AnInterruptionDuringAFailedCreateWaitsForItsReport) {
  system_.FailNext("DosOpen", kErrorAccessDenied);
  system_.BeforeNext("DosOpen", [this] { system_.Interrupt(XCPT_SIGNAL_INTR); });
  EXPECT_EQ(Refresh("RESCAN.NOW"), static_cast<int>(MemoryControlProgram::kInterruptedExitCode));
  EXPECT_EQ(system_.Calls(), (Calls{FindFirst("RESCAN.NOW"), Open("RESCAN.NOW"), "interrupt 0x1",
                                    "DosGetInfoBlocks", kInterruptedExit}));
  EXPECT_EQ(screen_.RowText(6), ReportNumberLine(kErrorAccessDenied));
}

// Ctrl-C, Ctrl-Break or a kill request that arrives after the delete waits for the create: the
// flag is there when the interruption ends the program.
TEST_F(RefreshTest, AnInterruptionBetweenTheDeleteAndTheCreateWaitsForTheCreate) {
  for (std::uint32_t kind : {XCPT_SIGNAL_INTR, XCPT_SIGNAL_BREAK, XCPT_SIGNAL_KILLPROC}) {
    SCOPED_TRACE(kind);
    system_.AddFile("RESCAN.NOW", "old content");
    system_.BeforeNext("DosOpen", [this, kind] { system_.Interrupt(kind); });
    EXPECT_EQ(Refresh("RESCAN.NOW"), static_cast<int>(MemoryControlProgram::kInterruptedExitCode));
    std::ostringstream delivered;
    delivered << "interrupt 0x" << std::hex << std::uppercase << kind;
    // Delivered after the create, which the process ends with, the file still open.
    const std::string handle = std::to_string(SemaphoreFile.Handle);
    EXPECT_EQ(system_.Calls(),
              (Calls{FindFirst("RESCAN.NOW"), "DosFindClose 1", "DosDelete RESCAN.NOW",
                     Open("RESCAN.NOW"), delivered.str(), "DosGetInfoBlocks", kInterruptedExit}));
    ASSERT_NE(system_.Find("RESCAN.NOW"), nullptr);
    EXPECT_EQ(system_.Find("RESCAN.NOW")->content, "");
    EXPECT_EQ(system_.MustCompleteDepth(), 0u);
    system_.ClearCalls();
  }
  // Outside the refresh an interruption is delivered at once.
  EXPECT_EQ(Run([this] { system_.Interrupt(XCPT_SIGNAL_INTR); }),
            static_cast<int>(MemoryControlProgram::kInterruptedExitCode));
  EXPECT_EQ(system_.Calls(), (Calls{"interrupt 0x1", "DosGetInfoBlocks", kInterruptedExit}));
}

// Sections inside sections (enter twice, leave twice): an interruption waits for the end of
// the outermost one, not of the one it came in.
TEST_F(RefreshTest, NestedSectionsHoldAnInterruptionUntilTheOutermostEnds) {
  std::uint32_t nesting = 0;
  EXPECT_EQ(Run([&] {
              DosEnterMustComplete(&nesting);
              DosEnterMustComplete(&nesting);
              EXPECT_EQ(nesting, 2u);
              system_.Interrupt(XCPT_SIGNAL_INTR);
              DosExitMustComplete(&nesting);
              EXPECT_EQ(nesting, 1u);
              EXPECT_EQ(system_.Calls(), Calls{}) << "delivered inside the outer section";
              DosExitMustComplete(&nesting);
            }),
            static_cast<int>(MemoryControlProgram::kInterruptedExitCode));
  EXPECT_EQ(system_.Calls(), (Calls{"interrupt 0x1", "DosGetInfoBlocks", kInterruptedExit}));
  EXPECT_EQ(system_.MustCompleteDepth(), 0u);
}

// A failure of the close is not the tool's to report: the I/O check after it ends the
// program as a run-time failure, neither as success nor as a refresh report.
TEST_F(RefreshTest, AFailingCloseEndsInTheRunTimeFailure) {
  for (const char* call : {"DosWrite", "DosClose"}) {
    SCOPED_TRACE(call);
    system_.FailNext(call, kErrorDeviceFailure);
    const int code = Refresh("RESCAN.NOW");
    EXPECT_NE(code, kReturned);
    EXPECT_NE(code, 0);
    EXPECT_NE(code, kExitRefreshFailed);
    EXPECT_EQ(SemaphoreFile.State, FileClosed);
    EXPECT_EQ(system_.Find("RESCAN.NOW")->content, "");
    IoResult = 0;
  }
}

}  // namespace
}  // namespace qort
