// The real qort binary as its users run it: in a pseudo-terminal whose far side is libvterm,
// on real files in a scratch directory, and without any terminal at all. The tests read back
// cells, colours and the cursor, the files left behind, the exit code, and what reached
// standard output and standard error (which must stay empty on every path).
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/posix/clock.h"
#if QORT_TARGET_SYSTEM_CALLS_I386
#include "tests/e2e/i386_system_calls.h"
#endif
#include "tests/e2e/screen_expectations.h"
#include "tests/e2e/vterm_terminal.h"
#include "tests/support/child_process.h"
#include "tests/support/expected_screens.h"
#include "tests/support/report_lines.h"
#include "tests/support/target_program.h"

namespace qort::e2e {
namespace {

namespace fs = std::filesystem;
using expected::Row;
using expected::Stretch;

constexpr int kTimeout = 5000;
constexpr int kRows = 25;
constexpr int kColumns = 80;
constexpr int kRefreshFailed = 2;
constexpr int kUsage = 2;  // nothing was refreshed
constexpr int kNameMax = 255;
constexpr uid_t kNobody = 65534;
constexpr unsigned kNullMajor = 1;  // the null device's numbers on Linux
constexpr unsigned kNullMinor = 3;

// ---------------------------------------------------------------------------------------
// Files

class ScratchDirectory {
 public:
  ScratchDirectory() {
    // Under /var/tmp rather than /tmp: /tmp is often a tmpfs, which has no immutable flag.
    char pattern[] = "/var/tmp/qort-e2e-XXXXXX";
    const char* made = mkdtemp(pattern);
    path_ = made != nullptr ? made : "";
  }
  ~ScratchDirectory() {
    for (const std::string& path : immutable_) Chattr("-i", path);
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  const std::string& Path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

  // Makes a directory whose entries cannot be removed, by the immutable flag. False when the
  // file system or the tools do not allow it.
  bool MakeImmutable(const std::string& path) {
    if (!Chattr("+i", path)) return false;
    immutable_.push_back(path);
    return true;
  }

 private:
  static bool Chattr(const char* flag, const std::string& path) {
    support::ChildOptions options;
    options.output = options.error = support::ChildHandle::Null();
    support::ChildProcess chattr;
    return chattr.Start({"/usr/bin/env", "chattr", flag, path}, options) && chattr.Wait(kTimeout) &&
           chattr.ExitStatus() == 0;
  }

  std::string path_;
  std::vector<std::string> immutable_;
};

void WriteFile(const std::string& path, const std::string& content) {
  std::ofstream(path, std::ios::binary) << content;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

bool IsRegularFile(const std::string& path) {
  struct stat status;
  return lstat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

std::vector<std::string> Entries(const std::string& directory) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(directory)) {
    names.push_back(entry.path().filename().string());
  }
  return names;
}

// ---------------------------------------------------------------------------------------
// Running qort

// The command that starts qort: behind the emulator of a build for another processor.
std::vector<std::string> Qort() {
  return support::TargetCommand(QORT_BINARY);
}

// argv for `program` (qort, or a wrapper that runs it) with `arguments`, in `directory`.
std::vector<std::string> QortCommand(const std::string& directory,
                                     const std::vector<std::string>& arguments,
                                     const std::vector<std::string>& program = Qort()) {
  std::vector<std::string> argv = {"/usr/bin/env", "-C", directory};
  argv.insert(argv.end(), program.begin(), program.end());
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  return argv;
}

// Runs qort to its end in the terminal and checks what every run must leave: nothing on
// standard output or error, the terminal's mode as it was. Gives the exit code.
int RunInTerminal(VtermTerminal& terminal, const std::string& directory,
                  const std::vector<std::string>& arguments,
                  const std::vector<std::string>& program = Qort(),
                  const std::vector<std::string>& environment = {}) {
  VtermTerminal::Options options;
  options.environment = environment;
  if (!terminal.Start(QortCommand(directory, arguments, program), options)) {
    ADD_FAILURE() << "cannot start qort";
    return -1;
  }
  if (!terminal.WaitForExit(kTimeout)) {
    ADD_FAILURE() << "qort did not end";
    return -1;
  }
  EXPECT_EQ(terminal.CapturedStdout(), "");
  EXPECT_EQ(terminal.CapturedStderr(), "");
  EXPECT_TRUE(terminal.ModeUnchanged());
  return terminal.ExitStatus();
}

// What a run without any controlling terminal left.
struct DetachedRun {
  int exitCode = -1;
  std::string standardOutput;
  std::string standardError;
};

// Runs qort in a session of its own with no terminal anywhere: standard input /dev/null,
// standard output and error captured, or standard error closed.
DetachedRun RunWithoutTerminal(const std::string& directory,
                               const std::vector<std::string>& arguments,
                               bool standardErrorOpen = true) {
  DetachedRun run;
  support::ChildProcess child;
  support::ChildOptions options;
  if (!standardErrorOpen) options.error = support::ChildHandle::Closed();
  if (!child.Start(QortCommand(directory, arguments), options) || !child.Wait(kTimeout)) {
    ADD_FAILURE() << "qort did not run to its end";
    return run;
  }
  run.exitCode = child.ExitStatus();
  run.standardOutput = child.Output();
  run.standardError = child.Error();
  return run;
}

// ---------------------------------------------------------------------------------------
// The screen

// A screen that ended inside a line: at the end of the program the terminal got a line end,
// so that the shell's prompt starts the next line.
void ExpectLineEndedAfter(const VtermTerminal& terminal, VtermTerminal::Position end) {
  ExpectCursor(terminal, {end.row + 1, 0});
}

// What comes after the program (the shell's prompt) shows in the terminal's own colours: a
// character written at the cursor has the default foreground and background, no blink.
void ExpectDefaultColoursInForce(VtermTerminal& terminal) {
  const VtermTerminal::Position at = terminal.Cursor();
  terminal.Feed("$");
  const VtermTerminal::Cell cell = terminal.CellAt(at.row, at.column);
  EXPECT_EQ(cell.byte, '$');
  EXPECT_EQ(cell.foreground, kDefaultColour);
  EXPECT_EQ(cell.background, kDefaultColour);
  EXPECT_FALSE(cell.bold);
  EXPECT_FALSE(cell.blink);
}

// Expects every colour sequence ("ESC [ ... m") in `output` to read on any theme: only the
// reset, bold and its end (22), blink and its end (25), the basic colours 31-36 and 41-47 and
// the terminal's own (39, 49); never a bright one (90-97, 100-107), light grey's 37, or a
// 256-colour or RGB one (38, 48). And none states again what is in force (the cursor's save and
// restore keep the colours too). Gives how many sequences there were.
int ExpectColoursForAnyTheme(const std::string& output) {
  // The four things a sequence sets, each once known: intensity, foreground, background,
  // blink. A reset sets them all.
  constexpr int kParts = 4;
  constexpr int kAfterReset[kParts] = {22, 39, 49, 25};
  const auto partOf = [](int parameter) {
    if (parameter == 1 || parameter == 22) return 0;
    if (parameter >= 30 && parameter <= 39) return 1;
    if (parameter >= 40 && parameter <= 49) return 2;
    return 3;
  };
  int inForce[kParts] = {-1, -1, -1, -1};
  int saved[kParts] = {-1, -1, -1, -1};
  int sequences = 0;
  for (std::size_t at = 0; at < output.size(); ++at) {
    if (output.compare(at, 2, "\0337") == 0) std::copy(inForce, inForce + kParts, saved);
    if (output.compare(at, 2, "\0338") == 0) std::copy(saved, saved + kParts, inForce);
    if (output.compare(at, 2, "\x1b[") != 0) continue;
    std::size_t end = at + 2;
    while (end < output.size() &&
           (std::isdigit(static_cast<unsigned char>(output[end])) || output[end] == ';')) {
      ++end;
    }
    if (end == output.size() || output[end] != 'm') continue;
    ++sequences;
    const std::string sequence = output.substr(at + 2, end - at - 2);
    std::stringstream parameters(sequence);
    for (std::string item; std::getline(parameters, item, ';');) {
      const int parameter = item.empty() ? 0 : std::stoi(item);
      const bool basic = parameter == 0 || parameter == 1 || parameter == 22 || parameter == 5 ||
                         parameter == 25 || (parameter >= 31 && parameter <= 36) ||
                         parameter == 39 || (parameter >= 41 && parameter <= 47) || parameter == 49;
      EXPECT_TRUE(basic) << parameter << " in ESC [ " << sequence << " m";
      if (parameter == 0) {
        EXPECT_FALSE(std::equal(inForce, inForce + kParts, kAfterReset))
            << "a reset of the reset colours in ESC [ " << sequence << " m";
        std::copy(kAfterReset, kAfterReset + kParts, inForce);
      } else {
        EXPECT_NE(inForce[partOf(parameter)], parameter)
            << parameter << " in force already in ESC [ " << sequence << " m";
        inForce[partOf(parameter)] = parameter;
      }
    }
    at = end;
  }
  return sequences;
}

// A screen of numbered lines, with the cursor at the start of the row after the last.
std::string Lines(int count) {
  std::string text;
  for (int line = 0; line < count; ++line) text += "earlier line " + std::to_string(line) + "\r\n";
  return text;
}

Row EraseReportHeadline(const std::string& name) {
  return {{expected::kRed, "QORT: There was an error trying to erase "},
          {expected::kWhite, name},
          {expected::kRed, "!"}};
}
Row CreateReportHeadline(const std::string& name) {
  return {{expected::kRed, "QORT: There was an error trying to create "},
          {expected::kWhite, name},
          {expected::kRed, "!"}};
}
// The last line of both reports: the number in white, the system's words for it in light
// cyan, the full stop in light red.
Row ReportNumber(const std::string& number, const std::string& cause) {
  return {{expected::kCyan, "The error reported was: "},
          {expected::kWhite, number},
          {expected::kCyan, cause},
          {expected::kRed, "."}};
}

// Expects the create report from `row` on: the line end at the cursor comes first, so the
// headline is on the next row. Gives where the report ended.
VtermTerminal::Position ExpectCreateReport(const VtermTerminal& terminal, int row,
                                           const std::string& name, int number) {
  const VtermTerminal::Position afterName =
      ExpectFlow(terminal, {row + 1, 0}, CreateReportHeadline(name));
  ExpectBlankFrom(terminal, afterName);
  ExpectRows(terminal, afterName.row + 1, {{}});
  const std::string digits = std::to_string(number);
  const std::string cause = ReportCause(number);
  const VtermTerminal::Position end =
      ExpectFlow(terminal, {afterName.row + 2, 0}, ReportNumber(digits, cause));
  ExpectBlankFrom(terminal, end);
  return end;
}

class QortEndToEndTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_FALSE(scratch_.Path().empty()); }

  ScratchDirectory scratch_;
};

// ---------------------------------------------------------------------------------------
// The usage reminder and the help page

// Nothing was refreshed: exit status 2, so that `qort "$FLAG"` with FLAG unset fails a
// script. An empty first argument names no file, and the name after it is not taken
// instead; "--" ends the options and an empty or missing name after it is no name either.
TEST_F(QortEndToEndTest, UsageGoesBelowWhatIsOnTheScreen) {
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{}, std::vector<std::string>{""},
        std::vector<std::string>{"", "RESCAN.NOW"}, std::vector<std::string>{"--"},
        std::vector<std::string>{"--", ""}}) {
    SCOPED_TRACE(arguments.size() > 0 ? arguments[0] + " of " + std::to_string(arguments.size())
                                      : "none");
    VtermTerminal terminal(kRows, kColumns);
    terminal.Feed(Lines(3) + "$ qort");
    EXPECT_EQ(RunInTerminal(terminal, scratch_.Path(), arguments), kUsage);
    EXPECT_EQ(terminal.RowTextTrimmed(0), "earlier line 0");
    EXPECT_EQ(terminal.RowTextTrimmed(3), "$ qort");
    ExpectRows(terminal, 4, expected::UsageRows());
    ExpectCursor(terminal, {9, 0});
    ExpectRows(terminal, 9, {{}, {}});
    EXPECT_TRUE(Entries(scratch_.Path()).empty()) << "no file is made";
  }
}

TEST_F(QortEndToEndTest, UsageOnTheBottomRowScrollsTheScreen) {
  VtermTerminal terminal(kRows, kColumns);
  terminal.Feed(Lines(kRows - 1) + "$ qort");
  EXPECT_EQ(RunInTerminal(terminal, scratch_.Path(), {}), kUsage);
  // Six line ends, each scrolling the screen by one row.
  const int scrolled = 6;
  for (int row = 0; row < kRows - 1 - scrolled; ++row) {
    EXPECT_EQ(terminal.RowTextTrimmed(row), "earlier line " + std::to_string(row + scrolled));
  }
  EXPECT_EQ(terminal.RowTextTrimmed(kRows - 1 - scrolled), "$ qort");
  ExpectRows(terminal, kRows - scrolled, expected::UsageRows());
  ExpectRows(terminal, kRows - 1, {{}});
  ExpectCursor(terminal, {kRows - 1, 0});
}

TEST_F(QortEndToEndTest, HelpSwitchesShowTheHelpPageOnAClearedScreen) {
  const std::vector<std::vector<std::string>> cases = {{"?"}, {"/?"}, {"-?"}, {"/?", "file.flg"}};
  for (const std::vector<std::string>& arguments : cases) {
    SCOPED_TRACE(arguments[0]);
    VtermTerminal terminal(kRows, kColumns);
    terminal.Feed(Lines(kRows - 1) + "$ qort " + arguments[0]);
    EXPECT_EQ(RunInTerminal(terminal, scratch_.Path(), arguments), 0);
    const std::vector<Row> page = expected::HelpRows();
    ExpectRows(terminal, 0, page);
    std::vector<Row> rest(kRows - page.size());
    ExpectRows(terminal, static_cast<int>(page.size()), rest);
    ExpectCursor(terminal, {static_cast<int>(page.size()), 0});
    EXPECT_TRUE(Entries(scratch_.Path()).empty()) << "nothing is created";
  }
}

// Colours that read on any theme: each screen only in the basic colours and the terminal's
// own, white in bold, light colours as their basic ones, no sequence stating what is in
// force; and the cells and their colours are still the screen's.
TEST_F(QortEndToEndTest, TheScreensUseOnlyColoursThatReadOnAnyTheme) {
  {
    SCOPED_TRACE("usage");
    VtermTerminal terminal(kRows, kColumns);
    terminal.Feed(Lines(3) + "$ qort");
    EXPECT_EQ(RunInTerminal(terminal, scratch_.Path(), {}), kUsage);
    ExpectRows(terminal, 4, expected::UsageRows());
    EXPECT_GT(ExpectColoursForAnyTheme(terminal.TerminalOutput()), 0);
    EXPECT_EQ(terminal.CellAt(4, 0).terminalForeground, 1) << "light red request: SGR 31";
  }
  {
    SCOPED_TRACE("help");
    VtermTerminal terminal(kRows, kColumns);
    EXPECT_EQ(RunInTerminal(terminal, scratch_.Path(), {"?"}), 0);
    ExpectRows(terminal, 0, expected::HelpRows());
    EXPECT_GT(ExpectColoursForAnyTheme(terminal.TerminalOutput()), 0);
    struct Case {
      const char* what;
      VtermTerminal::Position cell;
      int sgrColour;  // palette index of the SGR colours: 1 red, 4 blue, ...; -1 the own
      bool bold;
    };
    const Case cases[] = {
        {"light blue QORT/2", {0, 0}, 4, false},  {"yellow version", {0, 7}, 3, false},
        {"white description", {2, 0}, -1, true},  {"light grey text", {6, 0}, -1, false},
        {"light cyan example", {4, 9}, 6, false}, {"light green Win32", {15, 39}, 2, false}};
    for (const Case& c : cases) {
      const VtermTerminal::Cell cell = terminal.CellAt(c.cell.row, c.cell.column);
      EXPECT_EQ(cell.terminalForeground, c.sgrColour) << c.what;
      EXPECT_EQ(cell.bold, c.bold) << c.what;
    }
  }
  {
    SCOPED_TRACE("create report");
    VtermTerminal terminal(kRows, kColumns);
    terminal.Feed(Lines(2) + "$ qort");
    EXPECT_EQ(RunInTerminal(terminal, scratch_.Path(), {"no/such/x"}), kRefreshFailed);
    ExpectCreateReport(terminal, 2, "no/such/x", ENOENT);
    EXPECT_GT(ExpectColoursForAnyTheme(terminal.TerminalOutput()), 0);
  }
}

// For scripts and pagers: `--help` writes the help page as plain text to standard output,
// with its paragraph breaks, and `--version` the build's version; nothing reaches the
// terminal, and further arguments are ignored.
TEST_F(QortEndToEndTest, HelpAndVersionAreTextOnStandardOutput) {
  struct Case {
    const char* option;
    std::string text;
  };
  const Case cases[] = {{"--help", PlainText(expected::HelpRows())},
                        {"--version", "qort " QORT_TEST_VERSION "\n"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.option);
    VtermTerminal terminal(kRows, kColumns);
    ASSERT_TRUE(terminal.Start(QortCommand(scratch_.Path(), {c.option, "RESCAN.NOW"})));
    ASSERT_TRUE(terminal.WaitForExit(kTimeout));
    EXPECT_EQ(terminal.ExitStatus(), 0);
    EXPECT_EQ(terminal.CapturedStdout(), c.text);
    EXPECT_EQ(terminal.TerminalOutput(), "");
    EXPECT_TRUE(Entries(scratch_.Path()).empty()) << "nothing is created";
  }
}

// A reader that stops early (`qort --help | head -1`) had what it wanted: the program ends
// quietly with 0. A write that fails (here a file over its size limit, as on a full disk, and
// a standard output that is closed) ends it with 1 and the report on standard error, which a
// script's log keeps.
TEST_F(QortEndToEndTest, TextForScriptsToAClosedPipeEndsQuietlyAndAFailedWriteIsReported) {
  enum class Output { kPipeNobodyReads, kFileOverItsLimit, kClosed };
  for (const char* option : {"--help", "--version"}) {
    for (const Output output :
         {Output::kPipeNobodyReads, Output::kFileOverItsLimit, Output::kClosed}) {
      SCOPED_TRACE(std::string(option) + " " + std::to_string(static_cast<int>(output)));
      support::ChildOptions options;
      int ends[2] = {-1, -1};
      const std::string file = scratch_ / "output";
      int fd = -1;
      switch (output) {
        case Output::kPipeNobodyReads:
          ASSERT_EQ(pipe(ends), 0);
          close(ends[0]);
          options.output = support::ChildHandle::Descriptor(ends[1]);
          break;
        case Output::kFileOverItsLimit:
          fd = open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
          ASSERT_GE(fd, 0);
          options.output = support::ChildHandle::Descriptor(fd);
          options.beforeStart = [] {
            const rlimit none{0, 0};
            setrlimit(RLIMIT_FSIZE, &none);
            signal(SIGXFSZ, SIG_IGN);  // the write fails instead of ending the program
          };
          break;
        case Output::kClosed:
          options.output = support::ChildHandle::Closed();
          break;
      }
      support::ChildProcess qort;
      ASSERT_TRUE(qort.Start(QortCommand(scratch_.Path(), {option}), options));
      if (ends[1] >= 0) close(ends[1]);
      if (fd >= 0) close(fd);
      ASSERT_TRUE(qort.Wait(kTimeout));
      if (output == Output::kPipeNobodyReads) {
        EXPECT_EQ(qort.ExitStatus(), 0);
        EXPECT_EQ(qort.Error(), "");
        continue;
      }
      EXPECT_EQ(qort.ExitStatus(), 1);
      EXPECT_EQ(qort.Error().rfind("Exception EInOutError in module qort at ", 0), 0u)
          << qort.Error();
      EXPECT_EQ(qort.Error().back(), '\n');
      if (output == Output::kFileOverItsLimit) {
        EXPECT_EQ(fs::file_size(file), 0u);
      }
      fs::remove(file);
    }
  }
}

// "--" ends the options: the argument after it is the name, whatever it looks like.
TEST_F(QortEndToEndTest, AfterTheEndOfOptionsTheNextArgumentIsTheName) {
  int index = 0;
  for (const char* name : {"--help", "--version", "?", "--", "-h"}) {
    SCOPED_TRACE(name);
    const std::string directory = scratch_ / std::to_string(index++);
    fs::create_directory(directory);
    VtermTerminal terminal(kRows, kColumns);
    EXPECT_EQ(RunInTerminal(terminal, directory, {"--", name, "other"}), 0);
    EXPECT_EQ(Entries(directory), std::vector<std::string>{name});
    EXPECT_EQ(terminal.TerminalOutput(), "");
  }
}

// ---------------------------------------------------------------------------------------
// The refresh

// Texts without a dash, and "-" alone, are names however much they look like a switch.
TEST_F(QortEndToEndTest, TextsThatLookLikeSwitchesAreFileNames) {
  for (const char* name : {"help", "h", "??", "-"}) {
    SCOPED_TRACE(name);
    VtermTerminal terminal(kRows, kColumns);
    terminal.Feed("$ ");
    EXPECT_EQ(RunInTerminal(terminal, scratch_.Path(), {name}), 0);
    EXPECT_TRUE(IsRegularFile(scratch_ / name));
    // Nothing shown: not a byte reached the terminal, not even the cursor query.
    EXPECT_EQ(terminal.TerminalOutput(), "");
  }
}

// Any other argument that starts with a dash is an option qort does not have (`qort -c FLAG`
// meant for another tool): its line names it as data and says how to name such a file, the
// usage reminder follows, nothing is touched and the status says nothing was refreshed; on
// the terminal in the usage reminder's colours, as plain text without one. A hostile one
// cannot move the cursor or clear the screen.
TEST_F(QortEndToEndTest, UnknownOptionsAreRefusedAndTouchNothing) {
  WriteFile(scratch_ / "RESCAN.NOW", "old");
  struct Case {
    std::string option;
    std::string shown;  // as plain text shows it
  };
  const Case cases[] = {{"-h", "-h"},
                        {"-c", "-c"},
                        {"--helo", "--helo"},
                        {"-help", "-help"},
                        {"--help=x", "--help=x"},
                        {"-?-", "-?-"},
                        {"---", "---"},
                        {"-\x1b[2J\x1b]0;owned\a", "-\u2190[2J\u2190]0;owned\u2022"}};
  for (const Case& c : cases) {
    const std::string& option = c.option;
    SCOPED_TRACE(c.shown);
    VtermTerminal terminal(kRows, kColumns);
    terminal.Feed(Lines(2) + "$ qort");
    EXPECT_EQ(RunInTerminal(terminal, scratch_.Path(), {option, "RESCAN.NOW"}), kUsage);
    EXPECT_EQ(terminal.RowTextTrimmed(1), "earlier line 1");
    const VtermTerminal::Position end =
        ExpectFlow(terminal, {3, 0}, expected::UnknownOptionRow(option));
    ExpectBlankFrom(terminal, end);
    ExpectRows(terminal, end.row + 1, expected::UsageRows());
    ExpectCursor(terminal, {end.row + 6, 0});

    const DetachedRun plain = RunWithoutTerminal(scratch_.Path(), {option, "RESCAN.NOW"});
    EXPECT_EQ(plain.exitCode, kUsage);
    EXPECT_EQ(plain.standardOutput, "");
    std::string line;
    for (const expected::Stretch& stretch : expected::UnknownOptionRow(c.shown)) {
      line += stretch.text;
    }
    EXPECT_EQ(plain.standardError, line + "\n" + PlainUsage());
    EXPECT_EQ(Entries(scratch_.Path()), std::vector<std::string>{"RESCAN.NOW"});
    EXPECT_EQ(ReadFile(scratch_ / "RESCAN.NOW"), "old");
  }
}

TEST_F(QortEndToEndTest, AMissingFileIsCreatedEmptyAndSilently) {
  for (int run = 0; run < 2; ++run) {
    SCOPED_TRACE(run);  // the second run deletes what the first created
    VtermTerminal terminal(kRows, kColumns);
    terminal.Feed("$ ");
    EXPECT_EQ(RunInTerminal(terminal, scratch_.Path(), {"RESCAN.NOW"}), 0);
    EXPECT_TRUE(IsRegularFile(scratch_ / "RESCAN.NOW"));
    EXPECT_EQ(fs::file_size(scratch_ / "RESCAN.NOW"), 0u);
    EXPECT_EQ(terminal.TerminalOutput(), "");
    ExpectCursor(terminal, {0, 2});
  }
  EXPECT_EQ(Entries(scratch_.Path()), std::vector<std::string>{"RESCAN.NOW"});
}

// The old file keeps its content under a second link: the name was deleted and made anew,
// not cut to zero length.
TEST_F(QortEndToEndTest, AnExistingFileIsReplacedByANewEmptyOne) {
  const std::string flag = scratch_ / "RESCAN.NOW";
  const std::string keep = scratch_ / "old.link";
  WriteFile(flag, "old content");
  ASSERT_EQ(link(flag.c_str(), keep.c_str()), 0);
  const timespec longAgo[2] = {{978307200, 0}, {978307200, 0}};  // 2001-01-01
  ASSERT_EQ(utimensat(AT_FDCWD, flag.c_str(), longAgo, 0), 0);
  struct stat before;
  ASSERT_EQ(stat(flag.c_str(), &before), 0);

  VtermTerminal terminal(kRows, kColumns);
  const std::time_t started = std::time(nullptr);
  EXPECT_EQ(RunInTerminal(terminal, scratch_.Path(), {"RESCAN.NOW"}), 0);
  EXPECT_EQ(terminal.TerminalOutput(), "");

  struct stat after;
  ASSERT_EQ(stat(flag.c_str(), &after), 0);
  EXPECT_NE(after.st_ino, before.st_ino);
  EXPECT_EQ(after.st_size, 0);
  EXPECT_GE(after.st_mtime, started);
  EXPECT_EQ(after.st_nlink, 1u);
  EXPECT_EQ(ReadFile(keep), "old content");
}

// A flag of more than 2 GiB (sparse: it takes no room) and one dated after January 2038 are
// refreshed like any other, by 32-bit builds too: replaced by an empty one of the time now.
// The modification time that a file made now gets from the file system.
timespec StampedNow(const std::string& path) {
  const int file = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  EXPECT_GE(file, 0) << path;
  struct stat made {};
  EXPECT_EQ(fstat(file, &made), 0);
  close(file);
  return made.st_mtim;
}

bool Earlier(const timespec& a, const timespec& b) {
  return a.tv_sec < b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec < b.tv_nsec);
}

TEST_F(QortEndToEndTest, LargeAndLateFlagsAreRefreshed) {
  struct Case {
    const char* name;
    off_t size;
    time_t modified;
  };
  const Case cases[] = {
      {"LARGE.NOW", off_t{3} << 30, 978307200},  // 3 GiB, 2001-01-01
      {"LATE.NOW", 3, 2208988800},               // 2040-01-01
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string flag = scratch_ / c.name;
    const int file = open(flag.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(file, 0);
    ASSERT_EQ(ftruncate(file, c.size), 0);
    close(file);
    const timespec times[2] = {{c.modified, 0}, {c.modified, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, flag.c_str(), times, 0), 0);
    // The flag's new time against files made just before and just after the run: the file
    // system's clock, which may stand a tick ahead of time()'s.
    const timespec started = StampedNow(scratch_ / "before");
    const DetachedRun run = RunWithoutTerminal(scratch_.Path(), {c.name});
    const timespec ended = StampedNow(scratch_ / "after");
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.standardError, "");
    EXPECT_EQ(run.standardOutput, "");
    struct stat after;
    ASSERT_EQ(stat(flag.c_str(), &after), 0);
    EXPECT_EQ(after.st_size, 0);
    EXPECT_FALSE(Earlier(after.st_mtim, started)) << after.st_mtim.tv_sec;
    EXPECT_FALSE(Earlier(ended, after.st_mtim)) << after.st_mtim.tv_sec;
  }
}

// A FIFO or a device node is no file: it is never deleted, and opening it does not hang.
// Only nodes of the scratch directory: a regression that deletes devices must not take the
// machine's own with it. The device is a null device made there, which needs root.
// A FIFO, a socket or a device is no semaphore file: it is neither opened nor deleted, and
// the create report names EEXIST.
TEST_F(QortEndToEndTest, FifosSocketsAndDevicesAreNeitherOpenedNorDeleted) {
  const std::string fifo = scratch_ / "fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
  // A reader waiting, so that an open for writing would reach the FIFO.
  const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  const std::string socketPath = scratch_ / "socket";
  const int sock = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  socketPath.copy(address.sun_path, sizeof address.sun_path - 1);
  ASSERT_EQ(bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  std::vector<std::string> names = {"fifo", "socket"};
  const std::string device = scratch_ / "null";
  const bool deviceMade =
      mknod(device.c_str(), S_IFCHR | 0666, makedev(kNullMajor, kNullMinor)) == 0;
  if (deviceMade) names.push_back("null");
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    struct stat before;
    ASSERT_EQ(lstat((scratch_ / name).c_str(), &before), 0);
    VtermTerminal terminal(kRows, kColumns);
    terminal.Feed(Lines(2) + "$ qort");
    EXPECT_EQ(RunInTerminal(terminal, scratch_.Path(), {name}), kRefreshFailed);
    ExpectCreateReport(terminal, 2, name, EEXIST);
    struct stat after;
    ASSERT_EQ(lstat((scratch_ / name).c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mode, before.st_mode);
  }
  close(reader);
  close(sock);
  if (!deviceMade) GTEST_SKIP() << "no device node can be made here (not root): no device";
}

TEST_F(QortEndToEndTest, ARefusedDeleteShowsTheEraseReport) {
  struct Method {
    const char* name;
    bool available;
    std::vector<std::string> program;
    int number;         // what the delete gives
    const char* words;  // the C library's words for it
  };
  const bool root = geteuid() == 0;
  std::vector<Method> methods;
  {
    const std::string locked = scratch_ / "immutable";
    fs::create_directory(locked);
    WriteFile(locked + "/RESCAN.NOW", "old content");
    methods.push_back(
        {"immutable", scratch_.MakeImmutable(locked), Qort(), EPERM, "Operation not permitted"});
  }
  {
    // Not allowed to change the directory: as an unprivileged user when we are root, or in
    // a directory without write permission when we are not.
    const std::string locked = scratch_ / "readonly";
    fs::create_directory(locked);
    WriteFile(locked + "/RESCAN.NOW", "old content");
    std::vector<std::string> program = Qort();
    if (root) {
      // A copy the unprivileged user can surely run, wherever the build tree lies.
      const std::string copy = scratch_ / "qort";
      fs::copy_file(QORT_BINARY, copy);
      chmod(copy.c_str(), 0755);
      chmod(scratch_.Path().c_str(), 0755);
      program = {"/usr/bin/setpriv", "--reuid=" + std::to_string(kNobody),
                 "--regid=" + std::to_string(kNobody), "--clear-groups"};
      for (const std::string& part : support::TargetCommand(copy)) program.push_back(part);
    } else {
      chmod(locked.c_str(), 0555);
    }
    methods.push_back({"readonly", !root || access("/usr/bin/setpriv", X_OK) == 0, program, EACCES,
                       "Permission denied"});
  }
  int ran = 0;
  for (const Method& method : methods) {
    SCOPED_TRACE(method.name);
    if (!method.available) continue;
    ++ran;
    const std::string name = std::string(method.name) + "/RESCAN.NOW";
    VtermTerminal terminal(kRows, kColumns);
    terminal.Feed(Lines(2) + "$ qort " + name);
    EXPECT_EQ(RunInTerminal(terminal, scratch_.Path(), {name}, method.program), kRefreshFailed);
    EXPECT_EQ(ReadFile(scratch_ / name), "old content");
    EXPECT_EQ(terminal.RowTextTrimmed(2), "$ qort " + name);
    // The line end at the cursor comes first; the delete's number and the system's words for
    // it end the report, and the program's end ends their line.
    const std::string digits = std::to_string(method.number);
    const std::string cause = std::string(" (") + method.words + ")";
    ExpectRows(
        terminal, 3,
        {EraseReportHeadline(name),
         {},
         {{expected::kCyan, "Please make sure it is not write-protected by another program."}},
         ReportNumber(digits, cause),
         {}});
    ExpectCursor(terminal, {7, 0});
    EXPECT_EQ(terminal.CursorQueryCount(), 0);
    ExpectColoursForAnyTheme(terminal.TerminalOutput());
    ExpectDefaultColoursInForce(terminal);
    chmod((scratch_ / method.name).c_str(), 0755);
  }
  if (ran == 0) GTEST_SKIP() << "no way to make a delete fail here";
}

// The create report: the system's number, then its words for it.
TEST_F(QortEndToEndTest, AFailedCreateShowsTheSystemsNumberAndWordsAndThePromptStartsTheNextLine) {
  fs::create_directory(scratch_ / "outbound");
  struct Case {
    const char* name;
    int number;
    const char* words;
  };
  const Case cases[] = {{"outbound", EISDIR, "Is a directory"},
                        {"no/such/RESCAN.NOW", ENOENT, "No such file or directory"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    VtermTerminal terminal(kRows, kColumns);
    terminal.Feed(Lines(2) + "$ qort");
    EXPECT_EQ(RunInTerminal(terminal, scratch_.Path(), {c.name}), kRefreshFailed);
    const VtermTerminal::Position end = ExpectCreateReport(terminal, 2, c.name, c.number);
    const std::string digits = std::to_string(c.number);
    const std::string cause = std::string(" (") + c.words + ")";
    ExpectRows(terminal, 5, {ReportNumber(digits, cause)});
    ExpectLineEndedAfter(terminal, end);  // the full stop ended the report
    EXPECT_TRUE(fs::is_directory(scratch_ / "outbound"));
  }
}

// ---------------------------------------------------------------------------------------
// Names as a shell passes them

// A name reaches the file system exactly as the shell passed it: argument 1 as it stands,
// double quotes, blanks and every other byte included, and nothing else is made.
TEST_F(QortEndToEndTest, NamesAreTakenExactlyAsTheShellPassesThem) {
  const std::string cases[] = {
      "my flag.now",
      "  padded  ",
      "tab\there",
      std::string(kNameMax, 'n'),
      "caf\xe9-\x80\xff.flg",
      "ctl\x01\x1b\x7f",
      "ab\"c d\"ef",
      "my \"file",
      "\"x\"",
      "\"?\"",
      "\"\"",
      "a\\\"b",
      "-",
  };
  int index = 0;
  for (const std::string& name : cases) {
    SCOPED_TRACE(name);
    const std::string directory = scratch_ / std::to_string(index++);
    fs::create_directory(directory);
    VtermTerminal terminal(kRows, kColumns);
    EXPECT_EQ(RunInTerminal(terminal, directory, {name, "RESCAN.NOW"}), 0);
    EXPECT_EQ(Entries(directory), std::vector<std::string>{name});
    EXPECT_TRUE(IsRegularFile(directory + "/" + name));
    EXPECT_EQ(terminal.TerminalOutput(), "");
  }
}

// A name longer than the tool holds is refused whole: neither it nor its first 255
// characters are touched, and the report shows the name as given, in full, wrapped over the
// rows.
TEST_F(QortEndToEndTest, ATooLongNameIsRefusedWithoutTouchingAnyFileAndShownWhole) {
  const std::string held(kNameMax, 'n');
  const std::string given = held + std::string(300, 't');
  WriteFile(scratch_ / held, "must stay");
  VtermTerminal terminal(kRows, kColumns);
  terminal.Feed("$ qort nnn...");
  EXPECT_EQ(RunInTerminal(terminal, scratch_.Path(), {given}), kRefreshFailed);
  EXPECT_EQ(ReadFile(scratch_ / held), "must stay");
  EXPECT_EQ(Entries(scratch_.Path()), std::vector<std::string>{held});
  const VtermTerminal::Position end = ExpectCreateReport(terminal, 0, given, ENAMETOOLONG);
  ExpectLineEndedAfter(terminal, end);
  // Wider than a terminal, still one line of a log.
  const DetachedRun run = RunWithoutTerminal(scratch_.Path(), {given});
  EXPECT_EQ(run.exitCode, kRefreshFailed);
  EXPECT_EQ(run.standardError, PlainCreateReport(given, ENAMETOOLONG, ReportCause(ENAMETOOLONG)));
}

// A name is data: its control bytes (BEL, BS, CR and LF too) and bytes above 127 show as
// their glyphs, on the terminal and in plain text; none of them acts (no bell, no cursor
// move, no title, no clear, no colour, no mode change), so that a name cannot overwrite the
// headline or forge a line of a log.
TEST_F(QortEndToEndTest, EchoedNamesShowEveryByteAsAGlyph) {
  const std::string name = std::string("no/such/") + "\x01\x1b]0;title\x1b\\" + "\x1b[2J" +
                           "\x1b[7;35m" + "\x9b" + "caf\xe9\xff\x7f" + "\a\b\b\b\r\n" +
                           "QORT: flag refreshed.";
  VtermTerminal terminal(kRows, kColumns);
  terminal.Feed(Lines(2) + "$ qort");
  EXPECT_EQ(RunInTerminal(terminal, scratch_.Path(), {name}), kRefreshFailed);
  EXPECT_EQ(terminal.RowTextTrimmed(0), "earlier line 0") << "the screen was not cleared";
  const VtermTerminal::Position end = ExpectCreateReport(terminal, 2, name, ENOENT);
  ExpectLineEndedAfter(terminal, end);
  // None of the name's controls reached the terminal as such.
  for (const char* sequence : {"\x1b]0;", "\x1b[2J", "\x1b[7;35m", "\x01", "\a", "\b"}) {
    EXPECT_EQ(terminal.TerminalOutput().find(sequence), std::string::npos) << sequence;
  }
  // In plain text each byte is its glyph too: one line, whose text no byte of the name ends.
  const DetachedRun run = RunWithoutTerminal(scratch_.Path(), {"no/\a\b\r\nx"});
  EXPECT_EQ(run.standardError,
            PlainCreateReport("no/\u2022\u25d8\u266a\u25d9x", ENOENT, ReportCause(ENOENT)));
}

// ---------------------------------------------------------------------------------------
// The terminal after qort

// Every screen, on a terminal that answers a cursor query and on one that never does: the
// same cells in the same place, not one question asked, and the terminal's own colours in
// force afterwards, with the cursor at the start of a line.
TEST_F(QortEndToEndTest, EveryScreenIsPlacedWithoutAskingAndLeavesTheDefaultColours) {
  const std::vector<std::vector<std::string>> screens = {{}, {"?"}, {"no/such/RESCAN.NOW"}};
  for (const std::vector<std::string>& arguments : screens) {
    SCOPED_TRACE(arguments.empty() ? "usage" : arguments[0]);
    std::vector<std::vector<VtermTerminal::Cell>> cells[2];
    VtermTerminal::Position cursor[2];
    for (const bool answers : {true, false}) {
      VtermTerminal terminal(kRows, kColumns);
      terminal.Feed(Lines(4) + "$ qort");
      VtermTerminal::Options options;
      options.answerCursorQueries = answers;
      ASSERT_TRUE(terminal.Start(QortCommand(scratch_.Path(), arguments), options));
      ASSERT_TRUE(terminal.WaitForExit(kTimeout));
      EXPECT_EQ(terminal.CursorQueryCount(), 0);
      EXPECT_EQ(terminal.TerminalOutput().find("\x1b[6n"), std::string::npos);
      EXPECT_EQ(terminal.Cursor().column, 0);
      cursor[answers] = terminal.Cursor();
      for (int row = 0; row < kRows; ++row) {
        cells[answers].emplace_back();
        for (int column = 0; column < kColumns; ++column) {
          cells[answers].back().push_back(terminal.CellAt(row, column));
        }
      }
      ExpectDefaultColoursInForce(terminal);
    }
    EXPECT_EQ(cursor[0].row, cursor[1].row);
    for (int row = 0; row < kRows; ++row) {
      for (int column = 0; column < kColumns; ++column) {
        const VtermTerminal::Cell& unanswered = cells[0][row][column];
        const VtermTerminal::Cell& answered = cells[1][row][column];
        EXPECT_EQ(unanswered.glyph, answered.glyph) << "row " << row << " column " << column;
        EXPECT_EQ(unanswered.foreground, answered.foreground)
            << "row " << row << " column " << column;
      }
    }
  }
  // The usage below what was on the screen, the report in its place: one spot check each.
  VtermTerminal terminal(kRows, kColumns);
  terminal.Feed(Lines(4) + "$ qort");
  VtermTerminal::Options silent;
  silent.answerCursorQueries = false;
  ASSERT_TRUE(terminal.Start(QortCommand(scratch_.Path(), {}), silent));
  ASSERT_TRUE(terminal.WaitForExit(kTimeout));
  ExpectRows(terminal, 5, expected::UsageRows());
}

// With the terminal's output stopped (Ctrl-S), a run in the background waits for it at most
// about a second in all, then drops the rest of its screen: it never hangs on the terminal
// (it took a second for each write statement), and the descriptor it shares with the shell
// keeps its flags.
TEST_F(QortEndToEndTest, ABackgroundRunNeverWaitsOnAStoppedTerminal) {
  VtermTerminal terminal(kRows, kColumns);
  VtermTerminal::Options options;
  options.background = true;
  std::vector<std::string> argv = {"/bin/sh", "-c", "sleep 0.3; exec \"$@\"", "sh"};
  for (const std::string& part : QortCommand(scratch_.Path(), {"?"})) argv.push_back(part);
  ASSERT_TRUE(terminal.Start(argv, options));
  const int sharedFlags = terminal.SharedDescriptorFlags();
  terminal.Type("\x13");  // Ctrl-S, before qort runs
  // Not a measure of speed: a run that waited for each write would still be waiting.
  ASSERT_TRUE(terminal.WaitForExit(kTimeout)) << "it waited on the stopped terminal";
  EXPECT_EQ(terminal.ExitStatus(), 0);
  EXPECT_EQ(terminal.SharedDescriptorFlags(), sharedFlags);
  terminal.Type("\x11");  // Ctrl-Q: the terminal goes on
  EXPECT_TRUE(terminal.ModeUnchanged());
}

// The create report ends behind its full stop; on the bottom row the end of the program
// scrolls once more, so that the prompt starts the bottom row.
TEST_F(QortEndToEndTest, TheCreateReportOnTheBottomRowLeavesThePromptALineOfItsOwn) {
  VtermTerminal terminal(kRows, kColumns);
  terminal.Feed(Lines(kRows - 1) + "$ qort");
  EXPECT_EQ(RunInTerminal(terminal, scratch_.Path(), {"no/such/x"}), kRefreshFailed);
  const int reportRows = 4;  // the line end at the cursor, headline, blank line, number
  const VtermTerminal::Position end =
      ExpectCreateReport(terminal, kRows - 1 - reportRows, "no/such/x", ENOENT);
  EXPECT_EQ(end.row, kRows - 2);
  ExpectCursor(terminal, {kRows - 1, 0});
  ExpectDefaultColoursInForce(terminal);
  EXPECT_EQ(terminal.RowTextTrimmed(kRows - 1), "$");
}

// Keys typed while qort starts and shows a screen stay in the terminal's input for the next
// program (here the shell's `read`).
TEST_F(QortEndToEndTest, KeysTypedAheadStayForTheNextProgram) {
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{}, std::vector<std::string>{"no/such/x"}}) {
    SCOPED_TRACE(arguments.size());
    std::string script = "sleep 0.3; \"$@\"; IFS= read -r line; printf '[%s]' \"$line\"";
    std::vector<std::string> argv = {"/bin/sh", "-c", script, "sh"};
    for (const std::string& part : QortCommand(scratch_.Path(), arguments)) argv.push_back(part);
    VtermTerminal terminal(kRows, kColumns);
    ASSERT_TRUE(terminal.Start(argv));
    terminal.Type("echo hi\r");  // before qort runs
    ASSERT_TRUE(terminal.WaitForExit(kTimeout));
    EXPECT_EQ(terminal.CapturedStdout(), "[echo hi]");
    EXPECT_EQ(terminal.CursorQueryCount(), 0);
    EXPECT_TRUE(terminal.ModeUnchanged());
  }
}

// One character of a name as the terminal shows it: its glyph and the cells it takes.
struct ShownCharacter {
  char32_t glyph;
  int cells = 1;
};

// Expects the characters from `at` on, in white, each in its cells; one of two cells that
// the rest of the row cannot hold begins the next row, as on a terminal. Gives the position
// behind them.
VtermTerminal::Position ExpectCharacters(const VtermTerminal& terminal, VtermTerminal::Position at,
                                         const std::vector<ShownCharacter>& characters) {
  for (std::size_t i = 0; i < characters.size(); ++i) {
    const ShownCharacter& character = characters[i];
    if (at.column + character.cells > terminal.Columns()) at = {at.row + 1, 0};
    const VtermTerminal::Cell cell = terminal.CellAt(at.row, at.column);
    EXPECT_EQ(cell.glyph, character.glyph)
        << "character " << i << " at " << at.row << "," << at.column;
    EXPECT_EQ(cell.foreground, TerminalColour(expected::kWhite).foreground) << "character " << i;
    at.column += character.cells;
    if (at.column == terminal.Columns()) at = {at.row + 1, 0};
  }
  return at;
}

std::vector<ShownCharacter> Plain(std::string_view text) {
  std::vector<ShownCharacter> characters;
  for (char c : text) characters.push_back({static_cast<char32_t>(c)});
  return characters;
}

std::vector<ShownCharacter> operator+(std::vector<ShownCharacter> first,
                                      const std::vector<ShownCharacter>& second) {
  first.insert(first.end(), second.begin(), second.end());
  return first;
}

// A name in UTF-8 shows as its characters, contiguous: each in the cells it takes on the
// terminal, no blank inside the name, and what follows it ("!") right behind it. A
// character whose bytes the 128-byte record cuts in two, or that the row's last cell cannot
// hold, still shows as that character, and the name leaves in one write. A character that
// reorders or hides text is never sent: its bytes show their glyphs.
TEST_F(QortEndToEndTest, NamesShowAsWrittenContiguously) {
  const std::string wide = "\xe6\x97\xa5";  // two cells
  const std::string euro = "\xe2\x82\xac";
  struct Case {
    std::string name;
    std::vector<ShownCharacter> shown;
    std::string absent;  // bytes that must never reach the terminal
  };
  const Case cases[] = {
      {"no/such/\xc3\xbcn\xc3\xaf"
       "c\xc3\xb8"
       "d\xc3\xa9 " +
           wide + "\xe6\x9c\xac.flg",
       Plain("no/such/") +
           std::vector<ShownCharacter>{{U'\u00fc'},
                                       {U'n'},
                                       {U'\u00ef'},
                                       {U'c'},
                                       {U'\u00f8'},
                                       {U'd'},
                                       {U'\u00e9'},
                                       {U' '},
                                       {U'\u65e5', 2},
                                       {U'\u672c', 2}} +
           Plain(".flg"),
       ""},
      // The headline ends in column 42: the wide character would start in the last column,
      // and the euro sign's bytes are the 128th to 130th of the name.
      {"no/such/" + std::string(29, 'a') + wide + std::string(87, 'b') + euro + ".flg",
       Plain("no/such/" + std::string(29, 'a')) + std::vector<ShownCharacter>{{U'\u65e5', 2}} +
           Plain(std::string(87, 'b')) + std::vector<ShownCharacter>{{U'\u20ac'}} + Plain(".flg"),
       ""},
      {"no/such/a\xe2\x80\xae"
       "b.flg",
       Plain("no/such/a") + std::vector<ShownCharacter>{{U'\u0393'}, {U'\u00c7'}, {U'\u00ab'}} +
           Plain("b.flg"),
       "\xe2\x80\xae"},
      {"no/such/\xe2\x81\xa6z\xe2\x80\x8b",
       Plain("no/such/") + std::vector<ShownCharacter>{{U'\u0393'}, {U'\u00fc'}, {U'\u00aa'}} +
           Plain("z") + std::vector<ShownCharacter>{{U'\u0393'}, {U'\u00c7'}, {U'\u00ef'}},
       "\xe2\x80\x8b"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    VtermTerminal terminal(kRows, kColumns);
    terminal.Feed(Lines(2) + "$ qort");
    EXPECT_EQ(RunInTerminal(terminal, scratch_.Path(), {c.name}), kRefreshFailed);
    const std::string headline = "QORT: There was an error trying to create ";
    EXPECT_EQ(terminal.RowText(3).substr(0, headline.size()), headline);
    const VtermTerminal::Position end =
        ExpectCharacters(terminal, {3, static_cast<int>(headline.size())}, c.shown);
    const VtermTerminal::Cell bang = terminal.CellAt(end.row, end.column);
    EXPECT_EQ(bang.byte, '!');
    EXPECT_EQ(bang.foreground, TerminalColour(expected::kRed).foreground);
    if (!c.absent.empty()) {
      EXPECT_EQ(terminal.TerminalOutput().find(c.absent), std::string::npos);
    }
    const std::string digits = std::to_string(ENOENT);
    const std::string cause = ReportCause(ENOENT);
    ExpectRows(terminal, end.row + 2, {ReportNumber(digits, cause)});
  }
}

// ---------------------------------------------------------------------------------------
// Without a terminal, and on terminals that want no colours or cannot move a cursor

// Every message goes to standard error as plain text for a log: each line of text once, no
// empty line (the help page keeps its paragraph breaks), ending with a line end; the exit
// codes are those with a terminal, and standard output stays empty.
TEST_F(QortEndToEndTest, WithoutATerminalMessagesGoToStandardErrorAsPlainText) {
  WriteFile(scratch_ / "existing", "old content");
  fs::create_directory(scratch_ / "outbound");
  struct Case {
    std::vector<std::string> arguments;
    int exitCode;
    std::string standardError;
  };
  const Case cases[] = {
      {{"RESCAN.NOW"}, 0, ""},
      {{"existing"}, 0, ""},
      {{}, kUsage, PlainUsage()},
      {{"?"}, 0, PlainText(expected::HelpRows())},
      {{"outbound"}, kRefreshFailed, PlainCreateReport("outbound", EISDIR, " (Is a directory)")},
      {{"no/such/RESCAN.NOW"},
       kRefreshFailed,
       PlainCreateReport("no/such/RESCAN.NOW", ENOENT, " (No such file or directory)")},
      // Control bytes of a name as the glyphs the terminal shows.
      {{"no/\x1b[2J\x01"},
       kRefreshFailed,
       PlainCreateReport("no/\u2190[2J\u263a", ENOENT, ReportCause(ENOENT))},
      // A name in UTF-8 as it is written.
      {{"no/\xc3\xa9t\xc3\xa9"},
       kRefreshFailed,
       PlainCreateReport("no/\u00e9t\u00e9", ENOENT, ReportCause(ENOENT))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments.empty() ? "(none)" : c.arguments[0]);
    const DetachedRun run = RunWithoutTerminal(scratch_.Path(), c.arguments);
    EXPECT_EQ(run.exitCode, c.exitCode);
    EXPECT_EQ(run.standardError, c.standardError);
    EXPECT_EQ(run.standardOutput, "");
  }
  EXPECT_EQ(fs::file_size(scratch_ / "RESCAN.NOW"), 0u);
  EXPECT_EQ(fs::file_size(scratch_ / "existing"), 0u);
}

TEST_F(QortEndToEndTest, WithoutATerminalARefusedDeleteGoesToStandardError) {
  const std::string locked = scratch_ / "locked";
  fs::create_directory(locked);
  WriteFile(locked + "/RESCAN.NOW", "old content");
  if (!scratch_.MakeImmutable(locked)) GTEST_SKIP() << "no immutable flag here";
  const DetachedRun run = RunWithoutTerminal(scratch_.Path(), {"locked/RESCAN.NOW"});
  EXPECT_EQ(run.exitCode, kRefreshFailed);
  EXPECT_EQ(run.standardError,
            PlainEraseReport("locked/RESCAN.NOW", EPERM, " (Operation not permitted)"));
  EXPECT_EQ(run.standardOutput, "");
  EXPECT_EQ(ReadFile(locked + "/RESCAN.NOW"), "old content");
}

// A run and the plain text it shows: the usage reminder, the help page and a create report.
struct PlainRun {
  std::vector<std::string> arguments;
  int exitCode;
  std::string text;
};
std::vector<PlainRun> ScreensAsPlainText() {
  return {{{}, kUsage, PlainUsage()},
          {{"?"}, 0, PlainText(expected::HelpRows())},
          {{"no/such/RESCAN.NOW"},
           kRefreshFailed,
           PlainCreateReport("no/such/RESCAN.NOW", ENOENT, ReportCause(ENOENT))}};
}

// Messages go where standard error goes: with standard error a file while the terminal is
// standard input and output (`qort x 2>>qort.log`), the terminal shows nothing and the file
// gets the plain text; the exit codes are the same, standard output captures nothing.
TEST_F(QortEndToEndTest, StandardErrorToAFileGetsThePlainTextAndTheTerminalNothing) {
  const std::vector<PlainRun> cases = ScreensAsPlainText();
  const std::string log = scratch_ / "qort.log";
  std::string expected = "an earlier line\n";
  WriteFile(log, expected);
  for (const PlainRun& c : cases) {
    SCOPED_TRACE(c.arguments.empty() ? "(none)" : c.arguments[0]);
    const int fd = open(log.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    VtermTerminal terminal(kRows, kColumns);
    terminal.Feed(Lines(2) + "$ qort");
    VtermTerminal::Options options;
    options.errorDescriptor = fd;
    options.outputToTerminal = true;
    ASSERT_TRUE(terminal.Start(QortCommand(scratch_.Path(), c.arguments), options));
    close(fd);
    ASSERT_TRUE(terminal.WaitForExit(kTimeout));
    EXPECT_EQ(terminal.ExitStatus(), c.exitCode);
    EXPECT_EQ(terminal.TerminalOutput(), "") << "the screen unchanged";
    EXPECT_EQ(terminal.RowTextTrimmed(2), "$ qort");
    expected += c.text;
    EXPECT_EQ(ReadFile(log), expected);
  }
}

// With standard error closed (`qort x 2>&-` under cron) the messages are lost, nothing else
// changes: the exit codes, standard output empty, no file but the one named.
TEST_F(QortEndToEndTest, WithoutATerminalOrStandardErrorNothingIsShown) {
  struct Case {
    std::vector<std::string> arguments;
    int exitCode;
  };
  const Case cases[] = {
      {{}, kUsage}, {{"?"}, 0}, {{"no/such/RESCAN.NOW"}, kRefreshFailed}, {{"RESCAN.NOW"}, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments.empty() ? "(none)" : c.arguments[0]);
    const DetachedRun run = RunWithoutTerminal(scratch_.Path(), c.arguments, false);
    EXPECT_EQ(run.exitCode, c.exitCode);
    EXPECT_EQ(run.standardOutput, "");
  }
  EXPECT_EQ(Entries(scratch_.Path()), std::vector<std::string>{"RESCAN.NOW"});
  EXPECT_EQ(fs::file_size(scratch_ / "RESCAN.NOW"), 0u);
}

// NO_COLOR set to anything: the same cells, the cursor moved as ever, but not one colour
// sequence; set to nothing, it asks for nothing.
TEST_F(QortEndToEndTest, NoColorLeavesTheTerminalsColoursAlone) {
  const auto hasColourSequence = [](const std::string& output) {
    for (std::size_t at = output.find("\x1b["); at != std::string::npos;
         at = output.find("\x1b[", at + 1)) {
      std::size_t end = at + 2;
      while (end < output.size() && (std::isdigit(output[end]) || output[end] == ';')) ++end;
      if (end < output.size() && output[end] == 'm') return true;
    }
    return false;
  };
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{}, std::vector<std::string>{"?"},
        std::vector<std::string>{"no/such/RESCAN.NOW"}}) {
    SCOPED_TRACE(arguments.empty() ? "(none)" : arguments[0]);
    VtermTerminal terminal(kRows, kColumns);
    RunInTerminal(terminal, scratch_.Path(), arguments, Qort(), {"NO_COLOR=1"});
    EXPECT_FALSE(hasColourSequence(terminal.TerminalOutput())) << terminal.TerminalOutput();
    for (int row = 0; row < kRows; ++row) {
      for (int column = 0; column < kColumns; ++column) {
        EXPECT_EQ(terminal.CellAt(row, column).foreground, kDefaultColour)
            << "row " << row << " column " << column;
      }
    }
  }
  VtermTerminal usage(kRows, kColumns);
  RunInTerminal(usage, scratch_.Path(), {}, Qort(), {"NO_COLOR="});
  EXPECT_EQ(usage.CellAt(1, 0).foreground, TerminalColour(expected::kRed).foreground)
      << "an empty NO_COLOR is no request";
  VtermTerminal help(kRows, kColumns);
  RunInTerminal(help, scratch_.Path(), {"?"}, Qort(), {"NO_COLOR=1"});
  ExpectRows(help, 0, {{{expected::kGrey, "QORT/2 - v1.0 - Copyright (c) the QORT developers"}}});
}

// A terminal that cannot move a cursor, or of no known type (TERM unset or empty), gets the
// plain text of the screens and reports: what standard error gets without a terminal, its
// line ends as the terminal's line discipline sends them.
TEST_F(QortEndToEndTest, ADumbTerminalOrOneOfNoKnownTypeGetsPlainText) {
  std::vector<PlainRun> cases = ScreensAsPlainText();
  cases.push_back({{"RESCAN.NOW"}, 0, ""});
  for (const char* type : {"TERM=dumb", "TERM", "TERM="}) {
    for (const PlainRun& c : cases) {
      SCOPED_TRACE(std::string(type) + " " + (c.arguments.empty() ? "(none)" : c.arguments[0]));
      VtermTerminal terminal(kRows, kColumns);
      EXPECT_EQ(RunInTerminal(terminal, scratch_.Path(), c.arguments, Qort(), {type}), c.exitCode);
      std::string received = terminal.TerminalOutput();
      for (std::size_t at = received.find("\r\n"); at != std::string::npos;
           at = received.find("\r\n", at)) {
        received.erase(at, 1);
      }
      EXPECT_EQ(received, c.text);
    }
  }
}

// ---------------------------------------------------------------------------------------
// Refreshes among other programs: a consumer that deletes the flag, other refreshes at the
// same time, signals and links between the delete and the create. A system call of qort is
// held with strace's fault injection, so that the other side acts at a known point.

constexpr char kStrace[] = "/usr/bin/strace";
constexpr char kFlag[] = "RACE";
// Long enough that the test acts inside the hold on a loaded machine.
constexpr char kHold[] = "2s";

// The calls a refresh makes on the flag's name, by strace's names: the look (every call of
// the stat family), the delete and the create.
constexpr char kLookCalls[] = "%%stat";
// "?": a call the processor lacks is no error.
constexpr char kDeleteCalls[] = "?unlink,unlinkat";
constexpr char kCreateCalls[] = "?open,openat";

// The system calls of a refresh on the flag's name, by the numbers that /proc shows for the
// traced process: the 32-bit ones for an i686 qort on an x86-64 kernel, else this machine's
// (an emulator makes the calls of the program it runs). A processor may lack the older calls
// (aarch64 has no unlink, open or lstat).
#if QORT_TARGET_SYSTEM_CALLS_I386
const std::vector<long> kLookNumbers = I386LookCalls();
const std::vector<long> kDeleteNumbers = I386DeleteCalls();
const std::vector<long> kCreateNumbers = I386CreateCalls();
#else
const std::vector<long> kLookNumbers = {
#if defined(SYS_lstat)
    SYS_lstat,
#endif
    SYS_newfstatat, SYS_statx};
const std::vector<long> kDeleteNumbers = {
#if defined(SYS_unlink)
    SYS_unlink,
#endif
    SYS_unlinkat};
const std::vector<long> kCreateNumbers = {
#if defined(SYS_open)
    SYS_open,
#endif
    SYS_openat};
#endif

// Whether a process stands in one of the system calls (entered, or held on its way out).
bool InCall(pid_t process, const std::vector<long>& calls) {
  std::ifstream in("/proc/" + std::to_string(process) + "/syscall");
  long number = -1;
  in >> number;
  return std::find(calls.begin(), calls.end(), number) != calls.end();
}
bool InLook(pid_t process) {
  return InCall(process, kLookNumbers);
}
bool InDelete(pid_t process) {
  return InCall(process, kDeleteNumbers);
}
bool InCreate(pid_t process) {
  return InCall(process, kCreateNumbers);
}

// Whether a process stands in a look at `path` itself: the call's first or second argument
// (the name of a stat, or of an *at call and statx) is that name in the process's memory.
// Under an emulator the emulator's own start-up makes calls of the stat family too.
bool InLookAt(pid_t process, const std::string& path) {
  std::ifstream in("/proc/" + std::to_string(process) + "/syscall");
  long number = -1;
  in >> number;
  if (std::find(kLookNumbers.begin(), kLookNumbers.end(), number) == kLookNumbers.end()) {
    return false;
  }
  const int memory =
      open(("/proc/" + std::to_string(process) + "/mem").c_str(), O_RDONLY | O_CLOEXEC);
  if (memory < 0) return false;
  bool named = false;
  for (int argument = 0; argument < 2 && !named; ++argument) {
    std::string address;
    if (!(in >> address)) break;
    std::string name(path.size() + 1, '\0');
    const off_t at = static_cast<off_t>(std::stoull(address, nullptr, 16));
    named = pread(memory, name.data(), name.size(), at) == static_cast<ssize_t>(name.size()) &&
            name == path + '\0';
  }
  close(memory);
  return named;
}

// The opens and changes of one file, as inotify sees them, by whatever name it is reached.
class FileWatch {
 public:
  explicit FileWatch(const std::string& path) : watch_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
    inotify_add_watch(watch_, path.c_str(), IN_OPEN | IN_MODIFY);
  }
  ~FileWatch() { close(watch_); }
  FileWatch(const FileWatch&) = delete;
  FileWatch& operator=(const FileWatch&) = delete;
  // How many opens and changes there were since the watch began.
  int Events() {
    alignas(inotify_event) char buffer[4096];
    for (ssize_t length; (length = read(watch_, buffer, sizeof buffer)) > 0;) {
      for (char* at = buffer; at < buffer + length;) {
        ++events_;
        at += sizeof(inotify_event) + reinterpret_cast<const inotify_event*>(at)->len;
      }
    }
    return events_;
  }

 private:
  int watch_;
  int events_ = 0;
};

// qort running under strace, which holds or fails its calls on the flag's name (and on the
// descriptors opened by that name) as the test asks, so that the test acts at a known point.
class HeldRefreshTest : public QortEndToEndTest {
 protected:
  void SetUp() override {
    QortEndToEndTest::SetUp();
    if (access(kStrace, X_OK) != 0) GTEST_SKIP() << "strace is not installed";
    support::ChildProcess probe;
    if (!probe.Start({kStrace, "-o", "/dev/null", "/bin/true"}) || !probe.Wait(kTimeout) ||
        probe.ExitStatus() != 0) {
      GTEST_SKIP() << "strace cannot trace here";
    }
  }

  // "CALLS:delay_enter=2s:when=N" and the like.
  static std::string Hold(const char* calls, const char* where, const char* when = "1") {
    return std::string(calls) + ":" + where + "=" + kHold + ":when=" + when;
  }
  static std::string Fail(const char* calls, const char* error, const char* when = "1") {
    return std::string(calls) + ":error=" + error + ":when=" + when;
  }

  // strace with the injections on the calls that touch the flag's name; the whole path, as
  // strace matches the calls' names to it.
  std::vector<std::string> Tracer(const std::vector<std::string>& injections) const {
    std::vector<std::string> tracer = {kStrace, "-qq", "-o", "/dev/null", "-P", scratch_ / kFlag};
    for (const std::string& injection : injections) {
      tracer.push_back("-e");
      tracer.push_back("inject=" + injection);
    }
    for (const std::string& part : Qort()) tracer.push_back(part);
    return tracer;
  }

  // Starts the refresh of kFlag with strace's injections (each "CALLS:what:when=N") on the
  // calls that touch the name; gives qort's process id, or -1.
  pid_t StartTraced(VtermTerminal& terminal, const std::vector<std::string>& injections) {
    if (!terminal.Start(QortCommand(scratch_.Path(), {scratch_ / kFlag}, Tracer(injections)))) {
      return -1;
    }
    pid_t qort = -1;
    terminal.WaitFor([&] { return (qort = QortProcessIn(scratch_.Path())) > 0; }, kTimeout);
    return qort;
  }
  // The refresh with injections that hold nothing, run to its end; gives the exit code.
  int RunTraced(VtermTerminal& terminal, const std::vector<std::string>& injections,
                const VtermTerminal::Options& options = {}) {
    if (!terminal.Start(QortCommand(scratch_.Path(), {scratch_ / kFlag}, Tracer(injections)),
                        options)) {
      return -1;
    }
    return Finish(terminal);
  }
  // The refresh with its delete held before (delay_enter) or after (delay_exit) it runs.
  pid_t StartHeld(VtermTerminal& terminal, const char* where) {
    return StartTraced(terminal, {Hold(kDeleteCalls, where)});
  }

  // The qort process whose working directory is `directory`, or -1: the one started by the
  // command the test gave (its argv begins with it), not by its executable, which under an
  // emulator is the emulator.
  static pid_t QortProcessIn(const std::string& directory) {
    std::error_code error;
    const fs::path here = fs::canonical(directory, error);
    std::string command;
    for (const std::string& part : Qort()) command += part + '\0';
    for (const auto& entry : fs::directory_iterator("/proc", error)) {
      const std::string name = entry.path().filename().string();
      if (name.find_first_not_of("0123456789") != std::string::npos) continue;
      // Read by the system's calls: a process that is gone meanwhile gives an error, which a
      // stream would throw.
      std::string arguments;
      const int cmdline = open((entry.path() / "cmdline").c_str(), O_RDONLY | O_CLOEXEC);
      if (cmdline < 0) continue;
      support::ReadAvailable(cmdline, &arguments);
      close(cmdline);
      if (arguments.compare(0, command.size(), command) == 0 &&
          fs::read_symlink(entry.path() / "cwd", error) == here) {
        return static_cast<pid_t>(std::stol(name));
      }
    }
    return -1;
  }

  // Long enough for a refresh that is not stopped to end.
  static constexpr int kStoppedLongEnough = 300;
  static constexpr useconds_t kPollMicroseconds = 2000;

  // Whether the process is stopped (by a stop signal, or by its tracer).
  static bool Stopped(pid_t process) {
    std::ifstream in("/proc/" + std::to_string(process) + "/stat");
    std::string line;
    std::getline(in, line);
    const std::size_t afterName = line.rfind(") ");
    if (afterName == std::string::npos || afterName + 2 >= line.size()) return false;
    const char state = line[afterName + 2];
    return state == 'T' || state == 't';
  }

  bool FlagGone() const { return access((scratch_ / kFlag).c_str(), F_OK) != 0; }
  // The flag as a refresh leaves it: a regular empty file with no other name.
  void ExpectFreshFlag() const {
    struct stat status;
    ASSERT_EQ(lstat((scratch_ / kFlag).c_str(), &status), 0);
    EXPECT_TRUE(S_ISREG(status.st_mode));
    EXPECT_EQ(status.st_size, 0);
    EXPECT_EQ(status.st_nlink, 1u);
  }

  // Ends the run and checks what every run leaves: the terminal's mode, nothing on standard
  // output. Gives the exit code.
  int Finish(VtermTerminal& terminal) {
    EXPECT_TRUE(terminal.WaitForExit(kTimeout + 2000));
    EXPECT_EQ(terminal.CapturedStdout(), "");
    EXPECT_TRUE(terminal.ModeUnchanged());
    return terminal.ExitStatus();
  }

  // The report of an interruption on the terminal, from the start of `row` on: its head,
  // perhaps the source line, its message, each on a row of its own, and the cursor at the
  // start of the row after them.
  // The first row from `row` on that is not the emulator's word on the signal that ended the
  // program ("qemu: uncaught target signal 2 (Interrupt)"), which it writes to standard error.
  static int PastEmulatorSignalLine(const VtermTerminal& terminal, int row) {
    constexpr std::string_view kEmulatorLine = "qemu: uncaught target signal ";
    if (!support::kTargetEmulator.empty() &&
        terminal.RowTextTrimmed(row).rfind(kEmulatorLine, 0) == 0) {
      ++row;
    }
    return row;
  }
  static void ExpectInterruptionReport(const VtermTerminal& terminal, int row) {
    EXPECT_EQ(terminal.RowTextTrimmed(row).rfind("Exception EControlC in module qort at ", 0), 0u)
        << terminal.RowTextTrimmed(row);
    int message = row + 1;
    if (terminal.RowTextTrimmed(message).rfind("File: ", 0) == 0) ++message;
    EXPECT_EQ(terminal.RowTextTrimmed(message), "Control-C hit.");
    ExpectCursor(terminal, {PastEmulatorSignalLine(terminal, message + 1), 0});
  }
};

// The existence test saw the flag, then a consumer took it: the delete finds nothing, which
// is the state it was for, and the create follows.
TEST_F(HeldRefreshTest, AConsumerDeletingTheFlagDuringTheRefresh) {
  WriteFile(scratch_ / kFlag, "old");
  VtermTerminal terminal(kRows, kColumns);
  const pid_t qort = StartHeld(terminal, "delay_enter");
  ASSERT_GT(qort, 0);
  ASSERT_TRUE(terminal.WaitFor([&] { return InDelete(qort); }, kTimeout));
  ASSERT_EQ(unlink((scratch_ / kFlag).c_str()), 0);  // the consumer
  EXPECT_EQ(Finish(terminal), 0);
  EXPECT_EQ(terminal.CapturedStdout(), "");
  ExpectFreshFlag();
  ExpectBlankFrom(terminal, {0, 0});
}

// Someone who may write the spool directory links a file from elsewhere in at the flag's
// name after the existence test, and takes the link away again while the create looks at
// what is there. The file elsewhere is never opened nor changed: the link is deleted, or
// found gone, and the flag made anew.
TEST_F(HeldRefreshTest, AFileLinkedInAtTheNameIsNeverOpened) {
  fs::create_directory(scratch_ / "elsewhere");
  const std::string victim = scratch_ / "elsewhere/victim";
  WriteFile(victim, "data");
  for (const bool takenAway : {false, true}) {
    SCOPED_TRACE(takenAway ? "the link taken away during the look" : "the link left there");
    fs::remove(scratch_ / kFlag);
    FileWatch watch(victim);
    VtermTerminal terminal(kRows, kColumns);
    std::vector<std::string> injections = {Hold(kCreateCalls, "delay_enter")};
    if (takenAway) injections.push_back(Hold(kLookCalls, "delay_enter", "2"));
    const pid_t qort = StartTraced(terminal, injections);
    ASSERT_GT(qort, 0);
    ASSERT_TRUE(terminal.WaitFor([&] { return InCreate(qort); }, kTimeout)) << "the create";
    ASSERT_EQ(link(victim.c_str(), (scratch_ / kFlag).c_str()), 0);
    if (takenAway) {
      ASSERT_TRUE(terminal.WaitFor([&] { return InLook(qort); }, kTimeout)) << "the look";
      ASSERT_EQ(unlink((scratch_ / kFlag).c_str()), 0);
    }
    EXPECT_EQ(Finish(terminal), 0);
    EXPECT_EQ(terminal.CapturedStdout(), "");
    ExpectFreshFlag();
    EXPECT_EQ(watch.Events(), 0) << "the victim was opened";
    EXPECT_EQ(ReadFile(victim), "data");
    EXPECT_EQ(fs::hard_link_count(victim), 1u);
  }
}

// Ctrl-C (SIGINT, here sent to qort alone: the tracer would take the terminal's) or a kill
// request after the delete: the flag is created first, then the report, and the run ends by
// the signal, so that a shell's loop stops.
TEST_F(HeldRefreshTest, AnInterruptionAfterTheDeleteLeavesTheFlag) {
  for (int signal : {SIGINT, SIGTERM, SIGQUIT, SIGHUP}) {
    SCOPED_TRACE(strsignal(signal));
    WriteFile(scratch_ / kFlag, "old");
    VtermTerminal terminal(kRows, kColumns);
    const pid_t qort = StartHeld(terminal, "delay_exit");
    ASSERT_GT(qort, 0);
    ASSERT_TRUE(terminal.WaitFor([&] { return FlagGone(); }, kTimeout)) << "the delete";
    ASSERT_EQ(kill(qort, signal), 0);
    EXPECT_EQ(Finish(terminal), support::kSignalStatusBase + signal);
    ExpectInterruptionReport(terminal, 0);
    ExpectFreshFlag();
  }
}

// Any other signal that would end the process, sent after the delete, waits until the flag
// exists and then ends it as it would have; a stop waits as well, so the flag is there while
// the process stands stopped, and the refresh ends normally once it goes on. Run without a
// terminal, in a process group of its own that a process of this session waits for, as a
// shell's job is: the system throws a stop away for a group that nobody could go on with.
// A fault signal that another process sends (kill -SEGV) is such a request too, and no fault:
// no report. So are the two signals that the C library keeps for itself (32 and 33).
TEST_F(HeldRefreshTest, EveryOtherSignalWaitsForTheFlag) {
  std::vector<int> signals = {SIGPIPE, SIGUSR1, SIGALRM, SIGTSTP, SIGSYS};
  // An emulator keeps the host's real-time signals for itself and hands the program others.
  // A fault signal that the emulator takes while strace delays the call breaks strace
  // ("delayed wait data set already", then strace itself faults): the failure probe's tests
  // see a sent fault signal behind the emulator.
  const std::vector<int> sentFaults = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP};
  constexpr int kLibraryReservedSignals[] = {32, 33};
  if (support::kTargetEmulator.empty()) {
    signals.insert(signals.end(), sentFaults.begin(), sentFaults.end());
    signals.insert(signals.end(), std::begin(kLibraryReservedSignals),
                   std::end(kLibraryReservedSignals));
    signals.push_back(SIGRTMIN + 1);
  }
  for (int signal : signals) {
    SCOPED_TRACE(strsignal(signal));
    WriteFile(scratch_ / kFlag, "old");
    support::ChildOptions options;
    options.newSession = false;
    // Core files allowed: qort must leave none in the directory where it ends itself by a
    // signal (a signal without a handler, such as SIGSYS, dumps one as the caller allows).
    options.beforeStart = [] {
      setpgid(0, 0);
      const rlimit anyCore = {RLIM_INFINITY, RLIM_INFINITY};
      setrlimit(RLIMIT_CORE, &anyCore);
    };
    support::ChildProcess job;
    ASSERT_TRUE(job.Start(QortCommand(scratch_.Path(), {scratch_ / kFlag},
                                      Tracer({Hold(kDeleteCalls, "delay_exit")})),
                          options));
    pid_t qort = -1;
    const auto poll = [&](const std::function<bool()>& condition, int milliseconds) {
      for (const std::int64_t end = NowMilliseconds() + milliseconds; NowMilliseconds() < end;) {
        if (condition()) return true;
        job.Poll();
        usleep(kPollMicroseconds);
      }
      return condition();
    };
    ASSERT_TRUE(poll([&] { return (qort = QortProcessIn(scratch_.Path())) > 0; }, kTimeout));
    ASSERT_TRUE(poll([&] { return FlagGone(); }, kTimeout)) << "the delete";
    ASSERT_EQ(kill(qort, signal), 0);
    if (signal == SIGTSTP) {
      // Stopped only once the flag is there, and still there (stopped) a while after it.
      ASSERT_TRUE(poll([&] { return !FlagGone(); }, kTimeout + 2000));
      ExpectFreshFlag();
      poll([] { return false; }, kStoppedLongEnough);
      EXPECT_TRUE(Stopped(qort)) << "the stop was not held";
      ASSERT_EQ(kill(qort, SIGCONT), 0);
      ASSERT_TRUE(job.Wait(kTimeout + 2000));
      EXPECT_EQ(job.ExitStatus(), 0);
    } else {
      ASSERT_TRUE(job.Wait(kTimeout + 2000));
      EXPECT_EQ(job.ExitStatus(), support::kSignalStatusBase + signal);
      ExpectFreshFlag();
      if (std::find(sentFaults.begin(), sentFaults.end(), signal) != sentFaults.end()) {
        EXPECT_EQ(Entries(scratch_.Path()), std::vector<std::string>{kFlag}) << "a core file";
      }
      for (const std::string& name : Entries(scratch_.Path())) {
        if (name != kFlag) fs::remove(scratch_ / name);
      }
    }
    EXPECT_EQ(job.Output(), "");
    EXPECT_EQ(support::WithoutEmulatorSignalLine(job.Error()), "");
  }
}

// What the caller ignores stays ignored (`nohup qort FLAG`, `qort FLAG &` in a script): a
// hang-up or an interrupt in the refresh's window changes nothing.
TEST_F(HeldRefreshTest, AnIgnoredInterruptionChangesNothing) {
  for (int signal : {SIGHUP, SIGINT, SIGQUIT}) {
    SCOPED_TRACE(strsignal(signal));
    WriteFile(scratch_ / kFlag, "old");
    support::ChildOptions options;
    options.beforeStart = [signal] { ::signal(signal, SIG_IGN); };
    support::ChildProcess job;
    ASSERT_TRUE(job.Start(QortCommand(scratch_.Path(), {scratch_ / kFlag},
                                      Tracer({Hold(kDeleteCalls, "delay_exit")})),
                          options));
    pid_t qort = -1;
    const auto poll = [&](const std::function<bool()>& condition) {
      for (const std::int64_t end = NowMilliseconds() + kTimeout; NowMilliseconds() < end;) {
        if (condition()) return true;
        job.Poll();
        usleep(kPollMicroseconds);
      }
      return condition();
    };
    ASSERT_TRUE(poll([&] { return (qort = QortProcessIn(scratch_.Path())) > 0; }));
    ASSERT_TRUE(poll([&] { return FlagGone(); })) << "the delete";
    ASSERT_EQ(kill(qort, signal), 0);
    ASSERT_TRUE(job.Wait(kTimeout + 2000));
    EXPECT_EQ(job.ExitStatus(), 0);
    EXPECT_EQ(job.Output(), "");
    EXPECT_EQ(job.Error(), "");
    ExpectFreshFlag();
  }
}

// Ctrl-C during the existence test ends the program before anything is deleted, after its
// report; a fault signal that another process sends ends it there too, with no report.
TEST_F(HeldRefreshTest, AnInterruptionDuringTheExistenceTestLeavesTheFlagUntouched) {
  WriteFile(scratch_ / kFlag, "old");
  struct stat before;
  ASSERT_EQ(lstat((scratch_ / kFlag).c_str(), &before), 0);
  // Behind qemu, strace itself breaks on a fault signal sent to a program it holds
  // ("delayed wait data set already"): the emulated run takes Ctrl-C alone.
  std::vector<int> signals = {SIGINT};
  if (support::kTargetEmulator.empty()) signals.push_back(SIGSEGV);
  for (const int signal : signals) {
    SCOPED_TRACE(strsignal(signal));
    VtermTerminal terminal(kRows, kColumns);
    const pid_t qort = StartTraced(terminal, {Hold(kLookCalls, "delay_exit")});
    ASSERT_GT(qort, 0);
    ASSERT_TRUE(terminal.WaitFor([&] { return InLookAt(qort, scratch_ / kFlag); }, kTimeout))
        << "the look";
    ASSERT_EQ(kill(qort, signal), 0);
    EXPECT_EQ(Finish(terminal), support::kSignalStatusBase + signal);
    if (signal == SIGINT) {
      ExpectInterruptionReport(terminal, 0);
    } else {
      ExpectBlankFrom(terminal, {PastEmulatorSignalLine(terminal, 0), 0});
    }
    EXPECT_EQ(ReadFile(scratch_ / kFlag), "old");
    struct stat after;
    ASSERT_EQ(lstat((scratch_ / kFlag).c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
  }
}

// Ctrl-C held over a failed create acts once its report is shown: the exception report starts
// a line of its own after it, on the terminal and in plain text, with no empty line between.
// The interruption is sent as the create begins, by the tracer, so it always waits.
TEST_F(HeldRefreshTest, AnInterruptionHeldOverTheCreateReportIsReportedOnTheNextLine) {
  fs::create_directory(scratch_ / kFlag);  // the create fails: a directory is never replaced
  const std::string name = scratch_ / kFlag;
  const std::string interruptAtTheCreate = std::string(kCreateCalls) + ":signal=SIGINT:when=1";
  for (const bool onTerminal : {true, false}) {
    SCOPED_TRACE(onTerminal ? "on the terminal" : "in plain text");
    VtermTerminal terminal(kRows, kColumns);
    VtermTerminal::Options options;
    options.errorToTerminal = onTerminal;
    EXPECT_NE(RunTraced(terminal, {interruptAtTheCreate}, options), 0);
    if (onTerminal) {
      const VtermTerminal::Position end = ExpectCreateReport(terminal, 0, name, EISDIR);
      ExpectInterruptionReport(terminal, end.row + 1);
      continue;
    }
    const std::string text = terminal.CapturedStderr();
    const std::string report = PlainCreateReport(name, EISDIR, ReportCause(EISDIR));
    EXPECT_EQ(text.rfind(report + "Exception EControlC in module qort at ", 0), 0u) << text;
    EXPECT_EQ(text.find("\n\n"), std::string::npos) << text;
    const std::string message = "\nControl-C hit.\n";
    EXPECT_EQ(text.rfind(message), text.size() - message.size()) << text;
  }
}

// An interrupted look, delete or create is made again, and an interrupted close is a close:
// none of them is a failure.
TEST_F(HeldRefreshTest, InterruptedCallsAreNoFailures) {
  WriteFile(scratch_ / kFlag, "old");
  VtermTerminal terminal(kRows, kColumns);
  // Nothing is held: the run may be over before its process could be looked for.
  EXPECT_EQ(
      RunTraced(terminal, {Fail(kLookCalls, "EINTR", "1..3"), Fail(kDeleteCalls, "EINTR", "1..3"),
                           Fail(kCreateCalls, "EINTR", "1..200"), Fail("close", "EINTR")}),
      0);
  EXPECT_EQ(terminal.CapturedStdout(), "");
  ExpectFreshFlag();
  ExpectBlankFrom(terminal, {0, 0});
}

// A look that fails for any other reason than a missing name ends the refresh with the create
// report and the look's number, the file left as it was.
TEST_F(HeldRefreshTest, AFailedLookTouchesNothing) {
  WriteFile(scratch_ / kFlag, "old");
  struct stat before;
  ASSERT_EQ(lstat((scratch_ / kFlag).c_str(), &before), 0);
  VtermTerminal terminal(kRows, kColumns);
  EXPECT_EQ(RunTraced(terminal, {Fail(kLookCalls, "EIO")}), kRefreshFailed);
  ExpectCreateReport(terminal, 0, scratch_ / kFlag, EIO);
  EXPECT_EQ(ReadFile(scratch_ / kFlag), "old");
  struct stat after;
  ASSERT_EQ(lstat((scratch_ / kFlag).c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino);
}

// Someone who may write the directory (root refreshes flags in spool directories) plants a
// link between the delete and the create: the link is not followed but deleted in turn, and
// the flag made in its place.
TEST_F(HeldRefreshTest, ALinkPlantedAfterTheDeleteIsReplaced) {
  WriteFile(scratch_ / "target", "must stay");
  for (const char* target : {"target", "made-through-the-link"}) {
    SCOPED_TRACE(target);
    WriteFile(scratch_ / kFlag, "old");
    VtermTerminal terminal(kRows, kColumns);
    const pid_t qort = StartHeld(terminal, "delay_exit");
    ASSERT_GT(qort, 0);
    ASSERT_TRUE(terminal.WaitFor([&] { return FlagGone(); }, kTimeout)) << "the delete";
    ASSERT_EQ(symlink(target, (scratch_ / kFlag).c_str()), 0);
    EXPECT_EQ(Finish(terminal), 0);
    EXPECT_EQ(terminal.CapturedStdout(), "");
    ExpectFreshFlag();
  }
  EXPECT_EQ(ReadFile(scratch_ / "target"), "must stay");
  EXPECT_FALSE(fs::exists(scratch_ / "made-through-the-link"));
}

// A link that is there before the run is a name like any other: deleted, and a regular file
// made in its place; its target is left alone.
TEST_F(QortEndToEndTest, ALinkThereBeforeTheRunIsReplaced) {
  WriteFile(scratch_ / "target", "must stay");
  ASSERT_EQ(symlink("target", (scratch_ / kFlag).c_str()), 0);
  VtermTerminal terminal(kRows, kColumns);
  EXPECT_EQ(RunInTerminal(terminal, scratch_.Path(), {kFlag}), 0);
  EXPECT_TRUE(IsRegularFile(scratch_ / kFlag));
  EXPECT_EQ(ReadFile(scratch_ / "target"), "must stay");
}

// `refreshers` shells at once, each running the refresh `argv` `rounds` times one after
// another (each shell started through `wrapper`, which may be empty), while `meanwhile` runs
// on the test's thread over and over. Gives how many runs ended other than with 0 or wrote
// anything; a shell that says anything else, or is still running after its time (then it is
// killed), counts all its runs as failed.
int FailedRefreshes(const std::vector<std::string>& wrapper, const std::vector<std::string>& argv,
                    int refreshers, int rounds, const std::function<void()>& meanwhile) {
  // Far beyond the few seconds it takes: only so that a hang fails instead of blocking.
  constexpr std::int64_t kLimitMilliseconds = 120000;
  std::atomic<bool> refreshing{true};
  std::thread other([&] {
    while (refreshing) meanwhile();
  });
  // Each shell says how many runs it made and how many of them failed.
  constexpr char kRefresher[] =
      "failed=0; round=0; while [ $round -lt $0 ]; do round=$((round + 1));"
      " if output=$(\"$@\" 2>&1) && [ -z \"$output\" ]; then :; else failed=$((failed + 1)); fi;"
      " done; echo \"$round $failed\"";
  std::vector<std::string> shell = wrapper;
  shell.insert(shell.end(), {"/bin/sh", "-c", kRefresher, std::to_string(rounds)});
  shell.insert(shell.end(), argv.begin(), argv.end());
  std::vector<std::unique_ptr<support::ChildProcess>> children;
  for (int i = 0; i < refreshers; ++i) {
    children.push_back(std::make_unique<support::ChildProcess>());
    EXPECT_TRUE(children.back()->Start(shell));
  }
  int failedRuns = 0;
  const std::int64_t deadline = NowMilliseconds() + kLimitMilliseconds;
  for (const auto& child : children) {
    int made = 0, failed = rounds;
    const std::int64_t left = std::max<std::int64_t>(deadline - NowMilliseconds(), 0);
    const bool ended = child->Wait(static_cast<int>(left));
    if (!ended || child->ExitStatus() != 0 ||
        std::sscanf(child->Output().c_str(), "%d %d", &made, &failed) != 2 || made != rounds) {
      ADD_FAILURE() << "a refresher: " << child->Output() << child->Error();

      failed = rounds;
    }
    failedRuns += failed;
  }
  refreshing = false;
  other.join();
  return failedRuns;
}

// Sixteen refreshes of one flag, again and again, while a consumer deletes it: every run
// ends with 0 and says nothing, and nothing but the flag is left. Bounded by a number of
// rounds, not by a time.
TEST_F(QortEndToEndTest, ManyRefreshesAtOnceWithADeletingConsumer) {
  constexpr int kRefreshers = 16;
  constexpr int kRounds = 400;
  const std::string flag = scratch_ / kFlag;
  EXPECT_EQ(FailedRefreshes({}, QortCommand(scratch_.Path(), {kFlag}), kRefreshers, kRounds,
                            [&] { unlink(flag.c_str()); }),
            0)
      << "of " << kRefreshers * kRounds << " runs";
  // One more refresh once the consumer is gone: the flag, and nothing else.
  EXPECT_EQ(RunWithoutTerminal(scratch_.Path(), {kFlag}).exitCode, 0);
  EXPECT_EQ(Entries(scratch_.Path()), std::vector<std::string>{kFlag});
  EXPECT_TRUE(IsRegularFile(flag));
}

// Someone who may write the spool directory links a file from elsewhere in at the flag's
// name and takes it away again, as fast as they can, beside many refreshes: the file is never
// opened and never changed. (Such a neighbour can make a refresh give up, after its bound of
// attempts, with the create report: what the runs end with is not looked at.)
TEST_F(QortEndToEndTest, ManyRefreshesBesideALinkingAttacker) {
  constexpr int kRefreshers = 8;
  constexpr int kRounds = 200;
  fs::create_directory(scratch_ / "spool");
  fs::create_directory(scratch_ / "elsewhere");
  const std::string victim = scratch_ / "elsewhere/victim";
  const std::string flag = scratch_ / "spool/FLAG";
  WriteFile(victim, "data");
  FileWatch watch(victim);
  std::vector<std::string> refresh = Qort();
  refresh.push_back(flag);
  FailedRefreshes({}, refresh, kRefreshers, kRounds, [&] {
    link(victim.c_str(), flag.c_str());
    unlink(flag.c_str());
  });
  EXPECT_EQ(watch.Events(), 0) << "the victim was opened";
  EXPECT_EQ(ReadFile(victim), "data");
  EXPECT_EQ(fs::hard_link_count(victim), 1u);
}

// Without /proc (a container or a chroot that lacks it) and with one descriptor free, the
// refreshes beside a deleting consumer hold as well.
TEST_F(QortEndToEndTest, RefreshesWithoutProcOrSpareDescriptors) {
  if (HOSTILE_SANITIZED) GTEST_SKIP() << "the sanitizer's runtime needs /proc and descriptors";
  constexpr int kRefreshers = 8;
  constexpr int kRounds = 100;
  const std::string flag = scratch_ / kFlag;
  const auto consumer = [&] { unlink(flag.c_str()); };
  std::vector<std::string> refresh = Qort();
  refresh.push_back(flag);
  std::vector<std::string> oneFree = {"/bin/sh", "-c", "ulimit -n 4 && exec \"$@\"", "sh"};
  oneFree.insert(oneFree.end(), refresh.begin(), refresh.end());
  EXPECT_EQ(FailedRefreshes({}, oneFree, kRefreshers, kRounds, consumer), 0)
      << "with one descriptor free, of " << kRefreshers * kRounds << " runs";
  // A private mount namespace whose /proc is an empty file system of its own.
  const std::vector<std::string> withoutProc = {
      "/usr/bin/unshare",
      "-m",
      "--propagation",
      "private",
      "/bin/sh",
      "-c",
      "mount -t tmpfs -o size=4k qort-no-proc /proc && exec \"$@\"",
      "sh"};
  support::ChildProcess probe;
  support::ChildOptions quiet;
  quiet.output = quiet.error = support::ChildHandle::Null();
  std::vector<std::string> probeArgv = withoutProc;
  probeArgv.insert(probeArgv.end(), {"/bin/sh", "-c", "! test -e /proc/self"});
  if (!probe.Start(probeArgv, quiet) || !probe.Wait(kTimeout) || probe.ExitStatus() != 0) {
    GTEST_SKIP() << "no private mount namespace here: not run without /proc";
  }
  EXPECT_EQ(FailedRefreshes(withoutProc, refresh, kRefreshers, kRounds, consumer), 0)
      << "without /proc, of " << kRefreshers * kRounds << " runs";
}

// ---------------------------------------------------------------------------------------
// The cost of the screens

// What a screen costs on a terminal, in system calls of the whole run as `strace -f -c`
// counts them (as the benchmark does): the usage reminder, with an unknown option's line
// above it too, stays within 36 and the help page within 68. Counted for the static program
// on this machine's own processor, as the benchmark builds it: an emulator's calls, another
// processor's start-up or a dynamic loader's are not the screens'.
TEST_F(QortEndToEndTest, TheScreensStayWithinTheirSystemCalls) {
  if (!support::kTargetEmulator.empty() || QORT_TARGET_SYSTEM_CALLS_I386) {
    GTEST_SKIP() << "counted for the build machine's processor only";
  }
  if (!QORT_PROGRAM_STATIC) GTEST_SKIP() << "counted for the static program only";
  if (access(kStrace, X_OK) != 0) GTEST_SKIP() << "strace is not installed";
  struct Case {
    std::vector<std::string> arguments;
    int exitCode;
    int mostCalls;
  };
  const Case cases[] = {{{}, kUsage, 36}, {{"-h"}, kUsage, 36}, {{"?"}, 0, 68}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments.empty() ? "(none)" : c.arguments[0]);
    const std::string summary = scratch_ / "calls";
    std::vector<std::string> traced = {kStrace, "-f", "-c", "-o", summary};
    for (const std::string& part : Qort()) traced.push_back(part);
    VtermTerminal terminal(kRows, kColumns);
    EXPECT_EQ(RunInTerminal(terminal, scratch_.Path(), c.arguments, traced), c.exitCode);
    // "100.00    0.000012           0        32         1 total": the calls are the fourth.
    std::istringstream table(ReadFile(summary));
    int calls = -1;
    for (std::string line; std::getline(table, line);) {
      std::istringstream fields(line);
      std::vector<std::string> words;
      for (std::string word; fields >> word;) words.push_back(word);
      if (words.size() >= 5 && words.back() == "total") calls = std::stoi(words[3]);
    }
    EXPECT_GT(calls, 0) << ReadFile(summary);
    EXPECT_LE(calls, c.mostCalls);
    fs::remove(summary);
  }
}

}  // namespace
}  // namespace qort::e2e
