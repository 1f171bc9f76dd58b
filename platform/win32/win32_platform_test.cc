// qort.exe as a service or a scheduled task starts it: a child process without a console,
// standard error a pipe. Its messages are the plain text there, with the system's line ends.
#include <windows.h>

#include <filesystem>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "tests/support/expected_screens.h"
#include "tests/support/report_lines.h"
#include "tests/support/win32_child_process.h"

namespace qort {
namespace {

namespace fs = std::filesystem;

constexpr int kRefreshFailed = 2;

constexpr int kUsage = 2;  // nothing was refreshed

// Each row's text, then the line end of Windows text (CR LF); as a log wants it, no empty
// lines.
std::string PlainLines(const std::vector<expected::Row>& rows) {
  std::string text;
  for (const expected::Row& row : rows) {
    std::string line;
    for (const expected::Stretch& stretch : row) line += stretch.text;
    if (!line.empty()) text += line + "\r\n";
  }
  return text;
}

class Win32NativePlatformTest : public ::testing::Test {
 protected:
  void SetUp() override {
    directory_ =
        fs::temp_directory_path() / ("qort-platform-" + std::to_string(GetCurrentProcessId()) +
                                     "-" + std::to_string(GetTickCount64()));
    ASSERT_TRUE(fs::create_directory(directory_));
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(directory_, ignored);
  }

  fs::path directory_;
};

TEST_F(Win32NativePlatformTest, WithoutAConsoleMessagesArePlainTextOnStandardError) {
  fs::create_directory(directory_ / "dir");
  struct Case {
    std::vector<std::string> arguments;
    int exitCode;
    std::string error;
  };
  const Case cases[] = {
      {{}, kUsage, PlainLines(expected::UsageRows())},
      {{"dir"},
       kRefreshFailed,
       "QORT: There was an error trying to create dir!\r\n" +
           ReportNumberLine(ERROR_ACCESS_DENIED) + "\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments.empty() ? "(none)" : c.arguments[0]);
    const support::Win32Child run =
        support::RunWin32Child(QORT_PROGRAM, c.arguments, directory_.string());
    ASSERT_TRUE(run.ended) << "qort.exe did not run to its end";
    EXPECT_EQ(run.exitCode, c.exitCode);
    EXPECT_EQ(run.error, c.error);
    EXPECT_EQ(run.output, "");
  }
}

}  // namespace
}  // namespace qort
