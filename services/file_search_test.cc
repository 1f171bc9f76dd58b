/*
 * Runs the existence test against an in-memory control program that writes down each system call
 * as a line of text, so a test can check the answer and also the exact searches behind it. The
 * fixture installs a fresh system before a test and plants a number in IoResult; tear-down then
 * proves that no search disturbed it. Refusals are scripted with FailNext just before the call
 * they are meant for.
 */
#include "services/file_search.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/error_numbers.h"
#include "services/file_variable.h"
#include "tests/support/memory_control_program.h"
#include "tests/support/system_error_numbers.h"

namespace qort {
namespace {

using Calls = std::vector<std::string>;

// The date half 0x5A21 is 45 years after 1980, month 1, day 1; the time half 0x63A4 is 12 hours,
// 29 minutes and 4 two-second units.
constexpr std::uint32_t kSomeTime = 0x5A2163A4;  // 2025-01-01 12:29:08
// Not zero, so that clearing IoResult would show as well as overwriting it.
constexpr std::int32_t kPendingBeforehand = 77;

class FileSearchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InstallControlProgram(&system_);
    IoResult = kPendingBeforehand;  // the test must leave it alone
  }
  void TearDown() override {
    EXPECT_EQ(IoResult, kPendingBeforehand) << "the existence test touched IoResult";
    // IoResult belongs to the thread and outlives the fixture, so the planted number must not leak
    // into later tests.
    IoResult = 0;
  }

  MemoryControlProgram system_;
};

TEST_F(FileSearchTest, FilesOfEveryAttributeExistAndGiveTheirTime) {
  const std::uint8_t attributeSets[] = {
      0,           FILE_READONLY, FILE_HIDDEN,
      FILE_SYSTEM, FILE_ARCHIVED, FILE_READONLY | FILE_HIDDEN | FILE_SYSTEM | FILE_ARCHIVED};
  for (std::uint8_t attributes : attributeSets) {
    system_.AddFile("RESCAN.NOW", "old", attributes, kSomeTime);
    // Drops the calls of the previous round; the comparison below is against the whole list.
    system_.ClearCalls();
    EXPECT_EQ(PackedFileTime("RESCAN.NOW"), static_cast<std::int32_t>(kSomeTime))
        << int{attributes};
    EXPECT_TRUE(IsExistingFile("RESCAN.NOW")) << int{attributes};
    // One search each, asked for every entry but volume labels, and closed again.
    EXPECT_EQ(system_.Calls(),
              (Calls{"DosFindFirst RESCAN.NOW 0x37 dir=-1 count=1 level=1", "DosFindClose 1",
                     "DosFindFirst RESCAN.NOW 0x37 dir=-1 count=1 level=1", "DosFindClose 1"}));
  }
}

// The search succeeds here and opens a handle, so it has to be closed although the answer is no.
TEST_F(FileSearchTest, DirectoriesAreNotFilesButTheirSearchIsClosed) {
  system_.AddDirectory("outbound");
  EXPECT_EQ(PackedFileTime("outbound"), kNoFileTime);
  EXPECT_FALSE(IsExistingFile("outbound"));
  EXPECT_EQ(system_.Calls(),
            (Calls{"DosFindFirst outbound 0x37 dir=-1 count=1 level=1", "DosFindClose 1",
                   "DosFindFirst outbound 0x37 dir=-1 count=1 level=1", "DosFindClose 1"}));
}

TEST_F(FileSearchTest, EveryFailureOfTheSearchMeansNoFileAndNothingToClose) {
  system_.AddDevice("tty", MemoryControlProgram::EntryKind::kCharacterDevice);
  system_.AddDevice("fifo", MemoryControlProgram::EntryKind::kFifo);
  system_.AddFile("locked");
  for (const char* name : {"missing", "no/such/dir/file", "", "tty", "fifo"}) {
    system_.ClearCalls();
    EXPECT_FALSE(IsExistingFile(name)) << name;
    EXPECT_EQ(system_.Calls(),
              Calls{"DosFindFirst " + std::string(name) + " 0x37 dir=-1 count=1 level=1"})
        << name;
  }
  // Whatever number the system refuses with, the answer is the same.
  for (ApiRet refusal : {kErrorAccessDenied, kErrorNameTooLong, kErrorDeviceFailure}) {
    // The refusal is used up by one search, which is why the same file is found again after the
    // loop.
    system_.FailNext("DosFindFirst", refusal);
    EXPECT_FALSE(IsExistingFile("locked")) << refusal;
  }
  EXPECT_TRUE(IsExistingFile("locked"));
}

// As a signed number 0xFFFFFFFF is -1, the same value as kNoFileTime. 0xFFFFFFFE is -2 and still a
// file, so callers must compare with kNoFileTime and not test the sign.
TEST_F(FileSearchTest, AllOnesForDateAndTimeReadsAsNoFile) {
  system_.AddFile("odd", "", 0, 0xFFFFFFFF);
  EXPECT_FALSE(IsExistingFile("odd"));
  system_.AddFile("odd", "", 0, 0xFFFFFFFE);
  EXPECT_TRUE(IsExistingFile("odd"));
}

TEST_F(FileSearchTest, AFailingCloseDoesNotChangeTheAnswer) {
  system_.AddFile("RESCAN.NOW");
  system_.FailNext("DosFindClose", kErrorBadHandle);
  EXPECT_TRUE(IsExistingFile("RESCAN.NOW"));
}

TEST_F(FileSearchTest, StartAndEndKeepTheHandleHonest) {
  system_.AddFile("flag", "", FILE_HIDDEN, kSomeTime);
  // Handle starts at 0 here, yet the recorded call shows dir=-1: starting a search sets the handle
  // itself.
  FileSearch search{};
  // A volume label is never asked for, whatever the mask says.
  ASSERT_EQ(StartFileSearch("flag", FILE_VOLUME_LABEL | FILE_HIDDEN, search), NO_ERROR);
  // The mask 0x0A loses its volume-label bit 0x08 and leaves 0x2.
  EXPECT_EQ(system_.Calls().back(), "DosFindFirst flag 0x2 dir=-1 count=1 level=1");
  EXPECT_EQ(search.Attributes, FILE_HIDDEN);
  EXPECT_EQ(search.PackedDateTime, kSomeTime);
  EndFileSearch(search);
  EXPECT_EQ(search.Handle, HDIR_CREATE);
  EXPECT_EQ(system_.Calls().back(), "DosFindClose 1");

  system_.ClearCalls();
  EXPECT_EQ(StartFileSearch("missing", kAnyEntryAttributes, search), kErrorFileNotFound);
  EXPECT_EQ(search.Handle, HDIR_CREATE);
  EndFileSearch(search);  // no search is open: no call
  EXPECT_EQ(system_.Calls(), Calls{"DosFindFirst missing 0x37 dir=-1 count=1 level=1"});
}

}  // namespace
}  // namespace qort
