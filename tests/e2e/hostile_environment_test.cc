// The real qort binary in hostile surroundings: standard handles closed, standard output on
// /dev/full or on a pipe nobody reads, no controlling terminal, a terminal that never
// answers the cursor query, terminals of 1 and of 255 columns, a run in the background with
// TOSTOP set. Nothing may hang, crash or be stopped, and the exit codes stay the documented
// ones: 0 for success, usage and help, 2 for a failed erase or create, 1 after an exception
// report.
//
// Runs without a terminal are traced (ptrace) so that the descriptors the child still holds
// when it ends can be listed from /proc: only the standard handles it was given may be left.
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/ptrace.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "tests/e2e/vterm_terminal.h"
#include "tests/support/child_process.h"
#include "tests/support/target_program.h"

namespace qort::e2e {
namespace {

namespace fs = std::filesystem;

constexpr int kSuccess = 0;
constexpr int kExceptionReport = 1;
constexpr int kRefreshFailed = 2;
constexpr int kUsage = 2;  // the usage reminder: nothing was refreshed
constexpr int kHangLimitMilliseconds = 5000;
// The unanswered cursor query: the run must end well within half a second; the test fails
// only beyond this hard limit, so that a loaded machine cannot make it flaky.
constexpr int kUnansweredQueryTargetMilliseconds = 500;
constexpr int kUnansweredQueryLimitMilliseconds = 2000;
constexpr int kTextWidth = 80;  // the widest line of the help page fits

// ---------------------------------------------------------------------------------------
// Runs without a terminal

enum class Stream {
  kDevNull,     // /dev/null
  kClosed,      // not open at all
  kDevFull,     // /dev/full: every write fails with ENOSPC
  kBrokenPipe,  // a pipe whose read end is closed: a write fails with EPIPE (and SIGPIPE)
  kCaptured,    // a pipe the test reads (standard error only)
};

struct TracedRun {
  bool ended = false;
  int status = 0;
  bool traced = false;                    // false where the system refuses ptrace
  std::map<int, std::string> openAtExit;  // descriptor -> what it names
  std::string standardError;
};

std::map<int, std::string> OpenDescriptors(pid_t pid) {
  std::map<int, std::string> open;
  const std::string directory = "/proc/" + std::to_string(pid) + "/fd";
  DIR* listing = opendir(directory.c_str());
  if (listing == nullptr) return open;
  while (const dirent* entry = readdir(listing)) {
    if (entry->d_name[0] == '.') continue;
    char target[4096] = {};
    const std::string link = directory + "/" + entry->d_name;
    const ssize_t length = readlink(link.c_str(), target, sizeof target - 1);
    open[std::atoi(entry->d_name)] = length > 0 ? std::string(target, length) : "?";
  }
  closedir(listing);
  return open;
}

// Limits of the child's resources; 0 leaves a limit as it is.
struct Limits {
  rlim_t descriptors = 0;  // RLIMIT_NOFILE
  rlim_t fileSize = 0;     // RLIMIT_FSIZE, in bytes plus one (1: no byte may be written)
};

// Runs argv[0] in a session of its own (no controlling terminal) with standard input, output
// and error as given, stopping it just before it ends to list the descriptors it still holds.
// With `emptyArgv` the program gets no argv at all, not even its own name.
TracedRun RunTraced(const std::vector<std::string>& argv, Stream input, Stream output,
                    bool emptyArgv = false, Limits limits = {}, Stream error = Stream::kCaptured) {
  TracedRun run;
  int brokenPipe[2];
  if (pipe2(brokenPipe, O_CLOEXEC) != 0) return run;
  close(brokenPipe[0]);  // nobody reads the pipe
  const int full = open("/dev/full", O_WRONLY | O_CLOEXEC);
  auto handle = [&](Stream stream) {
    switch (stream) {
      case Stream::kDevNull:
        return support::ChildHandle::Null();
      case Stream::kClosed:
        return support::ChildHandle::Closed();
      case Stream::kDevFull:
        return support::ChildHandle::Descriptor(full);
      case Stream::kBrokenPipe:
        return support::ChildHandle::Descriptor(brokenPipe[1]);
      case Stream::kCaptured:
        break;
    }
    return support::ChildHandle::Captured();
  };
  support::ChildOptions options;
  options.input = handle(input);
  options.output = handle(output);
  options.error = handle(error);
  options.emptyArgv = emptyArgv;
  // The leak checker stops the world with ptrace of its own, which a traced process cannot.
  const char* asanOptions = std::getenv("ASAN_OPTIONS");
  options.environment = {std::string("ASAN_OPTIONS=") + (asanOptions ? asanOptions : "") +
                         ":detect_leaks=0"};
  options.beforeStart = [limits] {
    if (limits.descriptors != 0) {
      const rlimit limit = {limits.descriptors, limits.descriptors};
      setrlimit(RLIMIT_NOFILE, &limit);
    }
    if (limits.fileSize != 0) {
      const rlimit limit = {limits.fileSize - 1, limits.fileSize - 1};
      setrlimit(RLIMIT_FSIZE, &limit);
    }
    if (ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) == 0) raise(SIGSTOP);
  };

  support::ChildProcess child;
  const bool started = child.Start(argv, options);
  close(brokenPipe[1]);
  if (full >= 0) close(full);
  if (!started) return run;
  bool first = true;
  auto stopped = [&](int status) {
    const int event = status >> 16;
    int deliver = 0;
    if (first && WSTOPSIG(status) == SIGSTOP) {
      run.traced = true;
      ptrace(PTRACE_SETOPTIONS, child.Pid(), nullptr,
             reinterpret_cast<void*>(PTRACE_O_TRACEEXIT | PTRACE_O_TRACEEXEC | PTRACE_O_EXITKILL));
    } else if (event == PTRACE_EVENT_EXIT) {
      run.openAtExit = OpenDescriptors(child.Pid());
    } else if (event == 0) {
      deliver = WSTOPSIG(status);  // the child's own signals take their course
    }
    first = false;
    ptrace(PTRACE_CONT, child.Pid(), nullptr, reinterpret_cast<void*>(static_cast<long>(deliver)));
  };
  run.ended = child.Wait(kHangLimitMilliseconds, {}, stopped);
  run.status = child.WaitStatus();
  run.standardError = child.Error();
  return run;
}

class ScratchDirectory {
 public:
  ScratchDirectory() {
    char pattern[] = "/var/tmp/qort-hostile-XXXXXX";
    const char* made = mkdtemp(pattern);
    path_ = made != nullptr ? made : "";
  }
  ~ScratchDirectory() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

enum class Program { kQort, kFailureProbe };

struct DetachedCase {
  const char* what;
  Program program;
  std::vector<std::string> arguments;  // "@" stands for the scratch directory
  Stream input;
  Stream output;
  int exitCode;
  const char* created = nullptr;  // a file the run leaves empty, or null
  bool emptyArgv = false;         // started with argc 0
  Limits limits = {};
  Stream error = Stream::kCaptured;
};

class DetachedTest : public ::testing::TestWithParam<DetachedCase> {
 protected:
  ScratchDirectory scratch_;
};

TEST_P(DetachedTest, EndsWithItsCodeHoldingNothingButItsStandardHandles) {
  const DetachedCase& c = GetParam();
  if (HOSTILE_SANITIZED && c.limits.descriptors != 0) {
    GTEST_SKIP() << "the sanitizer's own start-up loops when it finds no descriptor free";
  }
  if (c.limits.descriptors != 0 && c.input != Stream::kClosed && c.output != Stream::kClosed &&
      !support::kTargetEmulator.empty()) {
    GTEST_SKIP() << "the emulator needs a free descriptor of its own to load the program";
  }
  if (c.emptyArgv && !support::kTargetEmulator.empty()) {
    GTEST_SKIP() << "the emulator takes the program to run from argv: it cannot have none";
  }
  fs::create_directory(scratch_ / "outbound");
  std::vector<std::string> argv =
      support::TargetCommand(c.program == Program::kQort ? QORT_BINARY : FAILURE_PROBE);
  for (const std::string& argument : c.arguments) {
    argv.push_back(argument[0] == '@' ? scratch_ / argument.substr(1) : argument);
  }

  const TracedRun run = RunTraced(argv, c.input, c.output, c.emptyArgv, c.limits, c.error);

  ASSERT_TRUE(run.ended) << "the run did not end";
  ASSERT_TRUE(WIFEXITED(run.status)) << "ended by signal " << WTERMSIG(run.status);
  EXPECT_EQ(WEXITSTATUS(run.status), c.exitCode);
  // Without a terminal the screens and reports of qort go to standard error as plain text
  // ending with a line end, and so does the probe's exception report, whatever standard
  // output is; a refresh that works shows nothing.
  const bool showsMessage = c.program == Program::kFailureProbe || c.created == nullptr;
  if (showsMessage && c.error == Stream::kCaptured) {
    EXPECT_NE(run.standardError, "");
    EXPECT_EQ(run.standardError.find('\x1b'), std::string::npos) << run.standardError;
    EXPECT_EQ(run.standardError.back(), '\n');
  } else {
    EXPECT_EQ(run.standardError, "");
  }
  if (c.created != nullptr) {
    std::error_code error;
    EXPECT_EQ(fs::file_size(scratch_ / c.created, error), 0u) << error.message();
  }
  // What the exit code says agrees with the directory: a refresh that failed made no flag.
  if (c.program == Program::kQort && c.created == nullptr && c.exitCode == kRefreshFailed) {
    EXPECT_FALSE(fs::exists(scratch_ / "RESCAN.NOW")) << "a flag made but reported as failed";
  }
  if (!run.traced) {
    GTEST_SKIP() << "ptrace refused here: the descriptors at the end are not checked";
  }
  // The standard handles it was given, and nothing else.
  std::map<int, std::string> expected;
  if (c.input != Stream::kClosed) expected[STDIN_FILENO] = "";
  if (c.output != Stream::kClosed) expected[STDOUT_FILENO] = "";
  if (c.error != Stream::kClosed) expected[STDERR_FILENO] = "";
  std::string left;
  for (const auto& [fd, target] : run.openAtExit) {
    if (expected.count(fd) == 0) left += std::to_string(fd) + " -> " + target + "\n";
  }
  EXPECT_EQ(left, "") << "descriptors still open at the end";
  EXPECT_EQ(run.openAtExit.size(), expected.size());
}

const DetachedCase kDetachedCases[] = {
    // Standard output closed: the file the refresh opens must not take its number.
    {"StdoutClosedUsage", Program::kQort, {}, Stream::kDevNull, Stream::kClosed, kUsage},
    {"StdoutClosedHelp", Program::kQort, {"/?"}, Stream::kDevNull, Stream::kClosed, kSuccess},
    {"StdoutClosedRefresh",
     Program::kQort,
     {"@RESCAN.NOW"},
     Stream::kDevNull,
     Stream::kClosed,
     kSuccess,
     "RESCAN.NOW"},
    {"StdoutClosedCreateFails",
     Program::kQort,
     {"@missing/RESCAN.NOW"},
     Stream::kDevNull,
     Stream::kClosed,
     kRefreshFailed},
    {"StdoutClosedReport",
     Program::kFailureProbe,
     {"io", "5"},
     Stream::kDevNull,
     Stream::kClosed,
     kExceptionReport},
    // Started without even its own name: the usage.
    {"NoArgvAtAll", Program::kQort, {}, Stream::kDevNull, Stream::kDevNull, kUsage, nullptr, true},
    // No descriptor left for the file but the number of closed standard input, which it
    // must not keep (`exec 0<&-; prlimit --nofile=3:3 qort FLAG`): the flag is made, so the
    // refresh worked; the descriptor is closed at once and nothing is written to that number.
    {"NoDescriptorLeft",
     Program::kQort,
     {"@RESCAN.NOW"},
     Stream::kClosed,
     Stream::kDevNull,
     kSuccess,
     "RESCAN.NOW",
     false,
     {.descriptors = 3}},
    {"NoDescriptorLeftUnderALimitOfOne",
     Program::kQort,
     {"@RESCAN.NOW"},
     Stream::kClosed,
     Stream::kDevNull,
     kSuccess,
     "RESCAN.NOW",
     false,
     {.descriptors = 1}},
    // No descriptor at all: the create fails (EMFILE), and no flag is there.
    {"NoDescriptorFree",
     Program::kQort,
     {"@RESCAN.NOW"},
     Stream::kDevNull,
     Stream::kDevNull,
     kRefreshFailed,
     nullptr,
     false,
     {.descriptors = 3}},
    {"NoFileMayGrow",
     Program::kQort,
     {"@RESCAN.NOW"},
     Stream::kDevNull,
     Stream::kDevNull,
     kSuccess,
     "RESCAN.NOW",
     false,
     {.fileSize = 1}},
    // Standard error closed (`qort flag 2>&-`): the file must not take its number either.
    {"StderrClosedRefresh",
     Program::kQort,
     {"@RESCAN.NOW"},
     Stream::kDevNull,
     Stream::kDevNull,
     kSuccess,
     "RESCAN.NOW",
     false,
     {},
     Stream::kClosed},
    // The report with standard error closed: nothing shown, and the report's status.
    {"StderrClosedReport",
     Program::kFailureProbe,
     {"io", "5"},
     Stream::kDevNull,
     Stream::kDevNull,
     kExceptionReport,
     nullptr,
     false,
     {},
     Stream::kClosed},
    // Standard input closed.
    {"StdinClosedUsage", Program::kQort, {}, Stream::kClosed, Stream::kDevNull, kUsage},
    {"StdinClosedRefresh",
     Program::kQort,
     {"@RESCAN.NOW"},
     Stream::kClosed,
     Stream::kDevNull,
     kSuccess,
     "RESCAN.NOW"},
    {"StdinClosedCreateOverADirectory",
     Program::kQort,
     {"@outbound"},
     Stream::kClosed,
     Stream::kDevNull,
     kRefreshFailed},
    {"BothClosedRefresh",
     Program::kQort,
     {"@RESCAN.NOW"},
     Stream::kClosed,
     Stream::kClosed,
     kSuccess,
     "RESCAN.NOW"},
    // Standard output on a full device: nothing of the tool goes there, nor the report.
    {"StdoutFullRefresh",
     Program::kQort,
     {"@RESCAN.NOW"},
     Stream::kDevNull,
     Stream::kDevFull,
     kSuccess,
     "RESCAN.NOW"},
    {"StdoutFullHelp", Program::kQort, {"?"}, Stream::kDevNull, Stream::kDevFull, kSuccess},
    {"StdoutFullReport",
     Program::kFailureProbe,
     {"io", "5"},
     Stream::kDevNull,
     Stream::kDevFull,
     kExceptionReport},
    // Standard output on a pipe that nobody reads: the probe's own last line fails there, the
    // exit code is still the report's, not a death by SIGPIPE.
    {"StdoutBrokenPipeRefresh",
     Program::kQort,
     {"@RESCAN.NOW"},
     Stream::kDevNull,
     Stream::kBrokenPipe,
     kSuccess,
     "RESCAN.NOW"},
    {"StdoutBrokenPipeReport",
     Program::kFailureProbe,
     {"io", "5"},
     Stream::kDevNull,
     Stream::kBrokenPipe,
     kExceptionReport},
};

void PrintTo(const DetachedCase& c, std::ostream* out) {
  *out << c.what;
}

std::string DetachedName(const ::testing::TestParamInfo<DetachedCase>& param) {
  return param.param.what;
}

INSTANTIATE_TEST_SUITE_P(WithoutTerminal, DetachedTest, ::testing::ValuesIn(kDetachedCases),
                         DetachedName);

// ---------------------------------------------------------------------------------------
// Runs in a terminal

struct TerminalCase {
  const char* what;
  int rows;
  int columns;
  std::vector<std::string> arguments;
  bool answerCursorQueries = true;
  bool background = false;  // in the background, TOSTOP set
  int exitCode = kSuccess;
  // Bytes that look like a reply to a cursor query (garbled or out of range), typed as the
  // run starts: no screen asks, so they stay in the input for whoever reads it next.
  const char* garbledReply = nullptr;
};

class InTerminalTest : public ::testing::TestWithParam<TerminalCase> {
 protected:
  ScratchDirectory scratch_;
};

TEST_P(InTerminalTest, EndsWithItsCodeAndTheTerminalsModeAsItWas) {
  const TerminalCase& c = GetParam();
  fs::create_directory(scratch_ / "outbound");
  std::vector<std::string> argv = support::TargetCommand(QORT_BINARY);
  for (const std::string& argument : c.arguments) {
    argv.push_back(argument[0] == '@' ? scratch_ / argument.substr(1) : argument);
  }
  VtermTerminal terminal(c.rows, c.columns);
  terminal.Feed("$ ");  // a prompt, with the cursor behind it
  VtermTerminal::Options options;
  options.answerCursorQueries = c.answerCursorQueries;
  options.background = c.background;
  options.stopBackgroundWriters = c.background;

  const auto started = std::chrono::steady_clock::now();
  ASSERT_TRUE(terminal.Start(argv, options));
  if (c.garbledReply != nullptr) terminal.Type(c.garbledReply);
  const int limit =
      c.answerCursorQueries ? kHangLimitMilliseconds : kUnansweredQueryLimitMilliseconds;
  ASSERT_TRUE(terminal.WaitForExit(limit)) << "still running after " << limit << " ms";
  const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
                           std::chrono::steady_clock::now() - started)
                           .count();

  EXPECT_EQ(terminal.ExitStatus(), c.exitCode);
  EXPECT_TRUE(terminal.ModeUnchanged());
  EXPECT_EQ(terminal.CapturedStdout(), "");
  EXPECT_EQ(terminal.CapturedStderr(), "");
  const VtermTerminal::Position cursor = terminal.Cursor();
  EXPECT_GE(cursor.row, 0);
  EXPECT_LT(cursor.row, c.rows);
  EXPECT_GE(cursor.column, 0);
  EXPECT_LT(cursor.column, c.columns);
  // No screen of the tool asks the terminal anything.
  EXPECT_EQ(terminal.CursorQueryCount(), 0);
  if (!c.answerCursorQueries) {
    RecordProperty("elapsed_ms", static_cast<int>(elapsed));
    if (elapsed > kUnansweredQueryTargetMilliseconds) {
      std::printf("note: the run with an unanswered query took %lld ms (target %d ms)\n",
                  static_cast<long long>(elapsed), kUnansweredQueryTargetMilliseconds);
    }
  }
  // Something was shown on every path but a successful refresh; on a screen as wide as the
  // texts, the program's name can be read.
  std::string shown;
  for (int row = 0; row < c.rows; ++row) shown += terminal.RowTextTrimmed(row);
  if (c.exitCode == kSuccess && !c.arguments.empty() && c.arguments[0][0] == '@') {
    EXPECT_EQ(terminal.TerminalOutput(), "") << "a refresh shows nothing";
  } else if (c.columns >= kTextWidth) {
    EXPECT_NE(shown.find("QORT"), std::string::npos) << shown;
  } else {
    EXPECT_NE(terminal.TerminalOutput(), "");
  }
}

const TerminalCase kTerminalCases[] = {
    // A terminal that never answers a cursor query: the run ends in time.
    {"UnansweredQueryUsage", 25, 80, {}, false, false, kUsage},
    {"ReplyOutOfRange", 25, 80, {}, false, false, kUsage, "\x1b[999;999R"},
    {"ReplyOfZeros", 25, 80, {}, false, false, kUsage, "\x1b[0;0R"},
    {"ReplyOverlongNumber", 25, 80, {}, false, false, kUsage, "\x1b[99999999999999999999;1R"},
    {"ReplyCutShort", 25, 80, {}, false, false, kUsage, "\x1b[5;"},
    {"UnansweredQueryCreateFails", 25, 80, {"@missing/RESCAN.NOW"}, false, false, kRefreshFailed},
    // One column: every character wraps at once, the screen scrolls line after line.
    {"OneColumnUsage", 25, 1, {}, true, false, kUsage},
    {"OneColumnHelp", 25, 1, {"-?"}},
    {"OneColumnCreateOverADirectory", 25, 1, {"@outbound"}, true, false, kRefreshFailed},
    {"OneCellHelp", 1, 1, {"?"}},
    // 255 columns, the widest window the console keeps.
    {"WideUsage", 25, 255, {}, true, false, kUsage},
    {"WideHelp", 25, 255, {"/?"}},
    {"WideCreateFails", 25, 255, {"@missing/RESCAN.NOW"}, true, false, kRefreshFailed},
    // In the background with TOSTOP: nothing is stopped, nothing waits for the terminal.
    {"BackgroundUsage", 25, 80, {}, true, true, kUsage},
    {"BackgroundHelp", 25, 80, {"?"}, true, true},
    {"BackgroundRefresh", 25, 80, {"@RESCAN.NOW"}, true, true},
    {"BackgroundCreateFails", 25, 80, {"@missing/RESCAN.NOW"}, true, true, kRefreshFailed},
};

// A report written to the terminal in the background with TOSTOP set (here that of a
// `--version` whose standard output is closed, on a screen never opened) is not stopped
// either: it shows, and the run ends with the report's status.
TEST(BackgroundReportTest, AReportInTheBackgroundIsNeverStopped) {
  std::vector<std::string> argv = {"/bin/sh", "-c", "exec \"$@\" >&-", "sh"};
  for (const std::string& part : support::TargetCommand(QORT_BINARY)) argv.push_back(part);
  argv.push_back("--version");
  VtermTerminal terminal(25, 80);
  VtermTerminal::Options options;
  options.background = true;
  options.stopBackgroundWriters = true;
  ASSERT_TRUE(terminal.Start(argv, options));
  ASSERT_TRUE(terminal.WaitForExit(kHangLimitMilliseconds)) << "stopped, or hanging";
  EXPECT_EQ(terminal.ExitStatus(), kExceptionReport);
  EXPECT_EQ(terminal.RowTextTrimmed(0).rfind("Exception EInOutError in module qort at ", 0), 0u)
      << terminal.RowTextTrimmed(0);
  EXPECT_TRUE(terminal.ModeUnchanged());
}

void PrintTo(const TerminalCase& c, std::ostream* out) {
  *out << c.what;
}

std::string TerminalName(const ::testing::TestParamInfo<TerminalCase>& param) {
  return param.param.what;
}

INSTANTIATE_TEST_SUITE_P(Terminal, InTerminalTest, ::testing::ValuesIn(kTerminalCases),
                         TerminalName);

}  // namespace
}  // namespace qort::e2e
