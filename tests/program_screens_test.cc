// The program itself on this processor, as a child (through the build's emulator, where one
// runs it): its usage reminder, help page, create report and erase report in plain text, byte
// for byte as every Linux processor's build must show them. The screens' own tests run on the
// in-memory platform; this is what the processor's build of qort writes.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "tests/support/child_process.h"
#include "tests/support/plain_screens.h"
#include "tests/support/report_lines.h"
#include "tests/support/target_program.h"
#include "tool/dispatch.h"
#include "tool/refresh.h"

namespace qort {
namespace {

constexpr int kTimeoutMilliseconds = 30000;

struct QortRun {
  int exitStatus;
  std::string output;
  std::string error;
};

QortRun RunQort(const std::string& directory, const std::vector<std::string>& arguments) {
  std::vector<std::string> argv = support::TargetCommand(QORT_PROGRAM);
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  support::ChildOptions options;
  // In the scratch directory, with the names relative to it.
  options.beforeStart = [directory] {
    if (chdir(directory.c_str()) != 0) _exit(support::kExitStatusOfStartFailure);
  };
  support::ChildProcess child;
  EXPECT_TRUE(child.Start(argv, options));
  EXPECT_TRUE(child.Wait(kTimeoutMilliseconds));
  return {child.ExitStatus(), child.Output(), child.Error()};
}

bool Chattr(const char* flag, const std::string& path) {
  support::ChildOptions options;
  options.output = options.error = support::ChildHandle::Null();
  support::ChildProcess chattr;
  return chattr.Start({"/usr/bin/env", "chattr", flag, path}, options) &&
         chattr.Wait(kTimeoutMilliseconds) && chattr.ExitStatus() == 0;
}

TEST(ProgramScreensTest, ThePlainTextScreensAreTheSameOnEveryProcessor) {
  char pattern[] = "/var/tmp/qort-screens-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::string scratch = pattern;
  // An erase that fails: a flag in a directory that nobody, root included, may change.
  const std::string locked = scratch + "/immutable";
  std::filesystem::create_directory(locked);
  std::ofstream(locked + "/RESCAN.NOW") << "old content";
  const bool immutable = Chattr("+i", locked);

  struct Case {
    std::vector<std::string> arguments;
    int exitStatus;
    std::string error;
    std::string output = "";
  };
  std::vector<Case> cases = {
      {{}, kExitUsage, e2e::PlainUsage()},
      {{"?"}, 0, e2e::PlainText(expected::HelpRows())},
      {{"--help"}, 0, "", e2e::PlainText(expected::HelpRows())},
      {{"no/such/RESCAN.NOW"},
       kExitRefreshFailed,
       e2e::PlainCreateReport("no/such/RESCAN.NOW", ENOENT, ReportCause(ENOENT))},
  };
  if (immutable) {
    cases.push_back({{"immutable/RESCAN.NOW"},
                     kExitRefreshFailed,
                     e2e::PlainEraseReport("immutable/RESCAN.NOW", EPERM, ReportCause(EPERM))});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments.empty() ? "(none)" : c.arguments[0]);
    const QortRun run = RunQort(scratch, c.arguments);
    EXPECT_EQ(run.exitStatus, c.exitStatus);
    EXPECT_EQ(run.error, c.error);
    EXPECT_EQ(run.output, c.output);
  }
  if (immutable) Chattr("-i", locked);
  std::filesystem::remove_all(scratch);
  if (!immutable) GTEST_SKIP() << "no immutable directory here (chattr +i): no erase report";
}

}  // namespace
}  // namespace qort
