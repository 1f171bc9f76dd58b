// qort.exe, the Win32 build, as its users see it: run by wine in a pseudo-terminal whose far
// side is libvterm. wine draws its console there from the top left of an empty screen, so
// every run starts on a fresh terminal. The tests read back cells, colours and the cursor, the
// files left behind and the exit code.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "platform/shell_commands.h"
#include "tests/e2e/screen_expectations.h"
#include "tests/e2e/vterm_terminal.h"
#include "tests/support/child_process.h"
#include "tests/support/expected_screens.h"

namespace qort::e2e {
namespace {

namespace fs = std::filesystem;

// A start of wine can take seconds when its server must start first.
constexpr int kTimeout = 30000;
constexpr int kRows = 25;
constexpr int kColumns = 80;
constexpr int kRefreshFailed = 2;
constexpr int kUsage = 2;  // nothing was refreshed
constexpr int kErrorPathNotFound = 3;
constexpr int kErrorAccessDenied = 5;
constexpr int kErrorFileExists = 80;
constexpr int kErrorInvalidParameter = 87;
constexpr int kErrorInvalidName = 123;
// A program that Ctrl-C ended ends with STATUS_CONTROL_C_EXIT (0xC000013A), which wine hands
// a Unix parent as its low byte.
constexpr int kEndedByCtrlC = 0x3A;
// How often a start that wine ended before anything of the program came is made, in all.
constexpr int kStartAttempts = 3;

// The path of a build's program as a Windows program names it: drive Z: is the Unix root.
std::string WindowsPath(std::string path) {
  std::replace(path.begin(), path.end(), '/', '\\');
  return "Z:" + path;
}

class WineConsoleTest : public ::testing::Test {
 protected:
  // A program started in a terminal of its own, in the scratch directory.
  struct Launch {
    std::vector<std::string> arguments;
    const char* program = QORT_WIN32_PROGRAM;
    int rows = kRows;
    int columns = kColumns;
    // Standard output on the terminal too, as a shell gives it; otherwise it is the
    // harness's pipe (CapturedStdout), and only standard error is the terminal.
    bool outputOnTerminal = false;
  };

  void SetUp() override {
    char pattern[] = "/var/tmp/qort-wine-XXXXXX";
    const char* made = mkdtemp(pattern);
    ASSERT_NE(made, nullptr);
    directory_ = made;
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(directory_, ignored);
  }

  std::string Path(const std::string& name) const { return directory_ + "/" + name; }

  // The terminal of the last start.
  VtermTerminal& terminal() { return *terminal_; }

  // The terminal shows `text` (code page 437 bytes) in one of its rows.
  bool Shows(std::string_view text) {
    for (int row = 0; row < terminal_->Rows(); ++row) {
      if (terminal_->RowText(row).find(text) != std::string::npos) return true;
    }
    return false;
  }

  // Starts the program and pumps the terminal until `ready` holds; false when it does not
  // within the time limit, or the program ended first. wine now and then ends a program that
  // is starting before anything of it reaches the terminal or a pipe (a clean exit, no output
  // at all): such a start, and only such a one, is made again, up to kStartAttempts times.
  bool StartUntil(const Launch& launch, const std::function<bool()>& ready) {
    for (int attempt = 1;; ++attempt) {
      if (!StartOnce(launch)) return false;
      terminal_->WaitFor([&] { return ready() || !terminal_->Running(); }, kTimeout);
      if (terminal_->Running()) return ready();
      terminal_->WaitForExit(kTimeout);  // takes in what it left behind
      if (ready()) return true;
      if (!EndedUnseen(attempt)) return false;
    }
  }

  // Runs the program to its end and gives its exit code. A run that shows nothing when all
  // goes well (a refresh) says so: no start of it is made again.
  int Run(const Launch& launch, bool showsSomething = true) {
    for (int attempt = 1;; ++attempt) {
      if (!StartOnce(launch)) return -1;
      if (!terminal_->WaitForExit(kTimeout)) {
        ADD_FAILURE() << launch.program << " did not end";
        return -1;
      }
      if (!showsSomething || !EndedUnseen(attempt)) return terminal_->ExitStatus();
    }
  }

  // qort.exe with `arguments`; nothing may reach its standard output.
  int RunQort(const std::vector<std::string>& arguments, bool showsSomething = true) {
    const int exitCode = Run({arguments}, showsSomething);
    EXPECT_EQ(terminal().CapturedStdout(), "");
    return exitCode;
  }

  // Runs qort.exe with `arguments` in cmd.exe, followed by "echo NEXT", as a user of cmd.exe
  // types the two commands one after the other.
  int RunQortInCmdThenEcho(const std::string& arguments) {
    Launch launch{{"/c", WindowsPath(QORT_WIN32_PROGRAM) + " " + arguments + "&echo NEXT"}};
    launch.program = "cmd.exe";
    launch.outputOnTerminal = true;
    return Run(launch);
  }

  // Runs qort.exe in a session of its own, with no terminal anywhere and so no console:
  // standard input /dev/null, standard output and error captured, or standard error closed.
  struct DetachedRun {
    int exitCode = -1;
    std::string standardOutput;
    std::string standardError;
  };
  DetachedRun RunWithoutConsole(const std::vector<std::string>& arguments,
                                bool standardErrorOpen = true) {
    std::vector<std::string> argv = {"/usr/bin/env", "-C", directory_, QORT_WINE_RUN,
                                     QORT_WIN32_PROGRAM};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    support::ChildOptions options;
    options.environment = {"LC_ALL=C.UTF-8"};
    if (!standardErrorOpen) options.error = support::ChildHandle::Closed();
    support::ChildProcess child;
    const bool ended = child.Start(argv, options) && child.Wait(kTimeout);
    EXPECT_TRUE(ended) << "qort.exe did not run to its end";
    if (!ended) return {};
    return {child.ExitStatus(), child.Output(), child.Error()};
  }

  std::string directory_;

 private:
  bool StartOnce(const Launch& launch) {
    terminal_ = std::make_unique<VtermTerminal>(launch.rows, launch.columns);
    // wine draws its console only where standard output or standard error is the terminal.
    const char* redirect = launch.outputOnTerminal ? "exec >/dev/tty 2>/dev/tty; exec \"$0\" \"$@\""
                                                   : "exec 2>/dev/tty; exec \"$0\" \"$@\"";
    std::vector<std::string> argv = {"/usr/bin/env", "-C",     directory_,    "sh",
                                     "-c",           redirect, QORT_WINE_RUN, launch.program};
    argv.insert(argv.end(), launch.arguments.begin(), launch.arguments.end());
    VtermTerminal::Options options;
    // wine turns the console's text into the locale's character set.
    options.environment = {"LC_ALL=C.UTF-8"};
    const bool started = terminal_->Start(argv, options);
    EXPECT_TRUE(started) << "cannot start wine";
    return started;
  }

  // After an end: true when it was the start that wine cut short (a clean exit, nothing on
  // the terminal or the pipes) and another attempt is left.
  bool EndedUnseen(int attempt) {
    const bool unseen = terminal_->ExitStatus() == 0 && terminal_->TerminalOutput().empty() &&
                        terminal_->CapturedStdout().empty() && terminal_->CapturedStderr().empty();
    if (!unseen || attempt == kStartAttempts) return false;
    std::fprintf(stderr, "wine ended the program at its start, with no output: started again\n");
    return true;
  }

  std::unique_ptr<VtermTerminal> terminal_;

 protected:
  // The probe's report of Ctrl-C from the start of `row` on: its head, perhaps its source
  // line, its message, and the cursor at the start of the row after them.
  void ExpectReportOnItsOwnLines(int row) {
    EXPECT_EQ(
        terminal().RowText(row).rfind("Exception EControlC in module console_probe.exe at ", 0), 0u)
        << terminal().RowText(row);
    int message = row + 1;
    if (terminal().RowText(message).rfind("File: ", 0) == 0) ++message;
    EXPECT_EQ(terminal().RowTextTrimmed(message), "Control-C hit.");
    ExpectCursor(terminal(), {message + 1, 0});
  }
};

// Text as Windows writes its text files: each line end CR LF.
std::string WithWindowsLineEnds(const std::string& text) {
  std::string lines;
  for (char c : text) {
    if (c == '\n') lines += '\r';
    lines += c;
  }
  return lines;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

// `text` as a regular expression that matches it alone.
std::string Literal(const std::string& text) {
  return std::regex_replace(text, std::regex(R"([.^$|()\[\]{}*+?\\])"), R"(\$&)");
}

// The create report as plain text, the system's words matched as ".+", the line ends LF.
std::string CreateReportPattern(const std::string& name, int number) {
  std::string pattern = Literal(PlainCreateReport(name, number, " (WORDS)"));
  return pattern.replace(pattern.find("WORDS"), 5, "[^\n]+");
}

// The rows of the erase report below the cursor's row, for `name`.
std::vector<expected::Row> EraseReportRows(const std::string& name) {
  return {{{expected::kRed, "QORT: There was an error trying to erase "},
           {expected::kWhite, name},
           {expected::kRed, "!"}},
          {},
          {{expected::kCyan, "Please make sure it is not write-protected by another program."}}};
}

// Expects "The error reported was: N (WORDS)." on `row`, the words in light cyan between
// their parentheses and the full stop in light red; the words are the system's in the user's
// language (wine's own), not read word for word. Gives the place behind the full stop.
VtermTerminal::Position ExpectNumberLine(const VtermTerminal& terminal, int row, int number) {
  VtermTerminal::Position end = ExpectFlow(terminal, {row, 0},
                                           {{expected::kCyan, "The error reported was: "},
                                            {expected::kWhite, std::to_string(number)},
                                            {expected::kCyan, " ("}},
                                           Palette::kSixteen);
  const std::string rest = terminal.RowTextTrimmed(end.row).substr(end.column);
  EXPECT_GE(rest.size(), 3u) << rest;
  if (rest.size() < 3) return end;
  EXPECT_EQ(rest.substr(rest.size() - 2), ").") << rest;
  const int fullStop = end.column + static_cast<int>(rest.size()) - 1;
  EXPECT_EQ(terminal.CellAt(end.row, fullStop - 1).foreground, expected::kCyan);
  EXPECT_EQ(terminal.CellAt(end.row, fullStop).foreground, expected::kRed);
  end.column = fullStop + 1;
  return end;
}

TEST_F(WineConsoleTest, TheUsageReminderGoesBelowTheCursorsRow) {
  EXPECT_EQ(RunQort({}), kUsage);
  ExpectRows(terminal(), 0, {{}}, Palette::kSixteen);
  const std::vector<expected::Row> usage = expected::UsageRows(kWin32ShellCommands);
  ExpectRows(terminal(), 1, usage, Palette::kSixteen);
  ExpectCursor(terminal(), {1 + static_cast<int>(usage.size()), 0});
  EXPECT_TRUE(fs::is_empty(directory_)) << "no file is made";
}

TEST_F(WineConsoleTest, TheHelpPageFillsAClearedScreen) {
  // cmd.exe passes "?" as it is typed, and so does the shell that starts wine here.
  for (const char* help : {"?", "/?", "-?"}) {
    SCOPED_TRACE(help);
    EXPECT_EQ(RunQort({help}), 0);
    const std::vector<expected::Row> page = expected::HelpRows(kWin32ShellCommands);
    ExpectRows(terminal(), 0, page, Palette::kSixteen);
    ExpectRows(terminal(), static_cast<int>(page.size()),
               std::vector<expected::Row>(kRows - page.size()), Palette::kSixteen);
    ExpectCursor(terminal(), {static_cast<int>(page.size()), 0});
    EXPECT_TRUE(fs::is_empty(directory_)) << "nothing is created";
  }
}

// A console that already shows text, as a user's cmd.exe does: the help page's clear blanks
// every row of it before the page is drawn.
TEST_F(WineConsoleTest, TheHelpPageClearsTextAlreadyOnTheConsole) {
  Launch launch{{"/c", "for /L %i in (1,1,30) do @echo old text %i&" +
                           WindowsPath(QORT_WIN32_PROGRAM) + " ?"}};
  launch.program = "cmd.exe";
  launch.outputOnTerminal = true;
  EXPECT_EQ(Run(launch), 0);
  const std::vector<expected::Row> page = expected::HelpRows(kWin32ShellCommands);
  ExpectRows(terminal(), 0, page, Palette::kSixteen);
  ExpectRows(terminal(), static_cast<int>(page.size()),
             std::vector<expected::Row>(kRows - page.size()), Palette::kSixteen);
}

// The create report shows GetLastError's number and the system's words for it, and the
// refresh ends with exit code 2. The cursor is left at the start of the next row, where the
// shell's prompt goes.
TEST_F(WineConsoleTest, AFailedCreateShowsTheSystemsNumber) {
  fs::create_directory(Path("dir"));
  struct Case {
    std::string name;
    int number;
  };
  const Case cases[] = {
      {"no\\such\\flag", kErrorPathNotFound},
      {"no/such/flag", kErrorPathNotFound},
      {"dir", kErrorAccessDenied},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(RunQort({c.name}), kRefreshFailed);
    ExpectRows(terminal(), 0, {{}}, Palette::kSixteen);
    const VtermTerminal::Position afterName =
        ExpectFlow(terminal(), {1, 0},
                   {{expected::kRed, "QORT: There was an error trying to create "},
                    {expected::kWhite, c.name},
                    {expected::kRed, "!"}},
                   Palette::kSixteen);
    ExpectBlankFrom(terminal(), afterName);
    ExpectRows(terminal(), afterName.row + 1, {{}}, Palette::kSixteen);
    const std::string number = std::to_string(c.number);
    const VtermTerminal::Position end = ExpectNumberLine(terminal(), afterName.row + 2, c.number);
    ExpectBlankFrom(terminal(), end);
    ExpectCursor(terminal(), {end.row + 1, 0});
  }
  EXPECT_TRUE(fs::is_directory(Path("dir")));
}

// The file is read-only: the delete is refused, and the erase report says so.
TEST_F(WineConsoleTest, AFailedDeleteShowsTheEraseReport) {
  const std::string name = "LOCKED.FLG";
  std::ofstream(Path(name)) << "kept";
  fs::permissions(Path(name),
                  fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  EXPECT_EQ(RunQort({name}), kRefreshFailed);
  ExpectRows(terminal(), 0, {{}}, Palette::kSixteen);
  const std::vector<expected::Row> report = EraseReportRows(name);
  ExpectRows(terminal(), 1, report, Palette::kSixteen);
  const int numberRow = 1 + static_cast<int>(report.size());
  const VtermTerminal::Position end = ExpectNumberLine(terminal(), numberRow, kErrorAccessDenied);
  ExpectCursor(terminal(), {end.row + 1, 0});
  EXPECT_EQ(ReadFile(Path(name)), "kept");
}

// After every screen and report the terminal is as the next program expects it: its cursor at
// the start of a line and its own colours in force, run after run (the text that follows
// comes in them). The next command in cmd.exe starts a line of its own as well.
TEST_F(WineConsoleTest, AfterEveryScreenTheNextProgramStartsALineInTheTerminalsColours) {
  constexpr int kRounds = 5;
  const std::string locked = "LOCKED.FLG";
  std::ofstream(Path(locked)) << "kept";
  fs::permissions(Path(locked),
                  fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  const std::vector<std::vector<std::string>> runs = {{}, {"?"}, {"no\\such\\flag"}, {locked}};
  for (int round = 0; round < kRounds; ++round) {
    for (const std::vector<std::string>& arguments : runs) {
      SCOPED_TRACE(arguments.empty() ? "(none)" : arguments[0]);
      SCOPED_TRACE(round);
      RunQort(arguments);
      const VtermTerminal::Position cursor = terminal().Cursor();
      EXPECT_EQ(cursor.column, 0);
      terminal().Feed("next");
      for (int column = 0; column < 4; ++column) {
        const VtermTerminal::Cell cell = terminal().CellAt(cursor.row, column);
        EXPECT_EQ(cell.foreground, kDefaultColour) << "column " << column;
        EXPECT_EQ(cell.background, kDefaultColour) << "column " << column;
      }
    }
  }
  for (const std::vector<std::string>& arguments : runs) {
    const std::string line = arguments.empty() ? "" : arguments[0];
    SCOPED_TRACE(line);
    RunQortInCmdThenEcho(line);
    const VtermTerminal::Position cursor = terminal().Cursor();
    ASSERT_GT(cursor.row, 0);
    EXPECT_EQ(terminal().RowTextTrimmed(cursor.row - 1), "NEXT");
  }
}

// For scripts: "--help" writes the help page as plain text to standard output and
// "--version" the version, each line ended as the system's text files end one (CR LF);
// nothing reaches the console. After "--" the next argument is the name.
TEST_F(WineConsoleTest, HelpAndVersionAreTextOnStandardOutput) {
  std::string help = PlainText(expected::HelpRows(kWin32ShellCommands));
  for (std::size_t at = help.find('\n'); at != std::string::npos; at = help.find('\n', at + 2)) {
    help.insert(at, 1, '\r');
  }
  struct Case {
    const char* option;
    std::string text;
  };
  const Case cases[] = {{"--help", help}, {"--version", "qort " QORT_TEST_VERSION "\r\n"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.option);
    EXPECT_EQ(Run(Launch{{c.option}}, false), 0);
    EXPECT_EQ(terminal().CapturedStdout(), c.text);
    for (int row = 0; row < kRows; ++row) ExpectBlankFrom(terminal(), {row, 0});
  }
  EXPECT_EQ(RunQort({"--", "--help"}, false), 0);
  EXPECT_TRUE(fs::is_regular_file(Path("--help")));
}

// A refresh shows nothing: a missing flag is made, an existing one replaced by an empty file.
TEST_F(WineConsoleTest, ARefreshMakesAnEmptyFlagAndShowsNothing) {
  std::ofstream(Path("OLD.FLG")) << "old content";
  for (const char* name : {"RESCAN.NOW", "OLD.FLG"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(RunQort({name}, false), 0);
    ASSERT_TRUE(fs::is_regular_file(Path(name)));
    EXPECT_EQ(ReadFile(Path(name)), "");
    for (int row = 0; row < kRows; ++row) ExpectBlankFrom(terminal(), {row, 0});
  }
}

// The name is the system's own command line read by the tokenizer: wine quotes an argument
// with a blank, and the quotes give it back whole; no wildcard is ever expanded.
TEST_F(WineConsoleTest, NamesComeFromTheCommandLineAsWindowsKeepsIt) {
  std::ofstream(Path("a1")) << "keep";
  EXPECT_EQ(RunQort({"my flag.now"}, false), 0);
  EXPECT_TRUE(fs::is_regular_file(Path("my flag.now")));
  EXPECT_EQ(RunQort({"a?"}), kRefreshFailed);
  EXPECT_EQ(ReadFile(Path("a1")), "keep") << "the wildcard matched nothing";
}

// The command line is read as the system keeps it, in UTF-16, and the names carried as
// UTF-8: a name in any script names that file, not the ANSI code page's "??".
TEST_F(WineConsoleTest, NamesInAnyScriptNameThatFile) {
  for (const char* name : {"caf\xC3\xA9.flg", "\xE6\x97\xA5\xE6\x9C\xAC.flg"}) {
    SCOPED_TRACE(name);
    const DetachedRun run = RunWithoutConsole({name});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.standardError, "");
    EXPECT_TRUE(fs::is_regular_file(Path(name)));
  }
  EXPECT_EQ(std::distance(fs::directory_iterator(directory_), fs::directory_iterator()), 2);
}

// On the console a name shows as written: each character of it in its cell, and what follows
// the name right behind it. (wine 8's console counts one cell for each UTF-16 unit, so a
// character two cells wide, which a Windows console shows in two, is not tried here.)
TEST_F(WineConsoleTest, NamesShowOnTheConsoleAsWritten) {
  const std::string name = "no\\such\\caf\xC3\xA9 \xE2\x82\xAC.flg";
  EXPECT_EQ(RunQort({name}), kRefreshFailed);
  struct Shown {
    char32_t glyph;
    int cells;
  };
  std::vector<Shown> shown;
  for (char c : std::string("no\\such\\caf")) shown.push_back({static_cast<char32_t>(c), 1});
  shown.push_back({U'\u00e9', 1});
  shown.push_back({U' ', 1});
  shown.push_back({U'\u20ac', 1});
  for (char c : std::string(".flg")) shown.push_back({static_cast<char32_t>(c), 1});
  const std::string headline = "QORT: There was an error trying to create ";
  int column = static_cast<int>(headline.size());
  for (std::size_t i = 0; i < shown.size(); ++i) {
    const VtermTerminal::Cell cell = terminal().CellAt(1, column);
    EXPECT_EQ(cell.glyph, shown[i].glyph) << "character " << i << " at column " << column;
    EXPECT_EQ(cell.foreground, expected::kWhite) << "character " << i;
    column += shown[i].cells;
  }
  EXPECT_EQ(terminal().CellAt(1, column).glyph, U'!') << "right behind the name";
  EXPECT_EQ(terminal().CellAt(1, column).foreground, expected::kRed);
}

// Whether wine-run.sh can put wine in a mount namespace of its own, where /dev/null is bound
// onto itself: only there may a run be handed a device name.
bool NullDeviceCanBePrivate() {
  support::ChildProcess probe;
  support::ChildOptions quiet;
  quiet.output = quiet.error = support::ChildHandle::Null();
  return probe.Start({"/usr/bin/unshare", "-m", "--propagation", "private", "/bin/true"}, quiet) &&
         probe.Wait(kTimeout) && probe.ExitStatus() == 0;
}

// Expects the create report for `name` with `number` from row 1 on, the cursor behind it.
void ExpectCreateReport(const VtermTerminal& terminal, const std::string& name, int number) {
  ExpectRows(terminal, 0, {{}}, Palette::kSixteen);
  const VtermTerminal::Position afterName =
      ExpectFlow(terminal, {1, 0},
                 {{expected::kRed, "QORT: There was an error trying to create "},
                  {expected::kWhite, name},
                  {expected::kRed, "!"}},
                 Palette::kSixteen);
  ExpectRows(terminal, afterName.row + 1, {{}}, Palette::kSixteen);
  ExpectNumberLine(terminal, afterName.row + 2, number);
}

// A device name is refused before anything is opened, as a name that is taken: wine would
// open NUL and nul.txt as the device even for a new file, CONOUT$ as the console.
TEST_F(WineConsoleTest, DeviceNamesAreRefusedUnopened) {
  if (!NullDeviceCanBePrivate()) GTEST_SKIP() << "no private mount namespace: devices not tried";
  for (const char* name : {"NUL", "nul.txt", "CONOUT$"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(RunQort({name}), kRefreshFailed);
    ExpectCreateReport(terminal(), name, kErrorFileExists);
  }
  EXPECT_TRUE(fs::is_empty(directory_)) << "nothing is created";
}

// wine shows a Unix symbolic link as the file it leads to, to every call that takes the name:
// a link at the name is refused, and what it leads to, here outside the test's directory, is
// left as it was, and so is the link. A link "flag" that leads to "FLAG" beside it is no
// spelling of "FLAG". (On Windows the link itself is deleted and replaced.)
TEST_F(WineConsoleTest, ALinkAtTheNameCostsNothingOfWhatItLeadsTo) {
  char pattern[] = "/var/tmp/qort-wine-elsewhere-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::string elsewhere = pattern;
  std::ofstream(elsewhere + "/victim") << "victim's";
  fs::create_directory(elsewhere + "/dir");
  std::ofstream(elsewhere + "/dir/inside") << "inside";
  ASSERT_EQ(mkfifo((elsewhere + "/fifo").c_str(), 0600), 0);
  std::ofstream(Path("FLAG")) << "neighbour's";
  struct Case {
    std::string name;
    std::string target;
    int number;
  };
  const Case cases[] = {
      {"file.flg", elsewhere + "/victim", kErrorFileExists},
      {"flag", Path("FLAG"), kErrorFileExists},
      {"dir.flg", elsewhere + "/dir", kErrorAccessDenied},
      {"fifo.flg", elsewhere + "/fifo", kErrorInvalidParameter},
      {"dangling.flg", elsewhere + "/missing", kErrorFileExists},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::create_symlink(c.target, Path(c.name));
    const DetachedRun run = RunWithoutConsole({c.name});
    EXPECT_EQ(run.exitCode, kRefreshFailed);
    EXPECT_TRUE(std::regex_match(
        run.standardError, std::regex(WithWindowsLineEnds(CreateReportPattern(c.name, c.number)))))
        << run.standardError;
    EXPECT_TRUE(fs::is_symlink(Path(c.name)));
    EXPECT_EQ(fs::read_symlink(Path(c.name)), c.target);
  }
  EXPECT_EQ(ReadFile(elsewhere + "/victim"), "victim's");
  EXPECT_EQ(ReadFile(Path("FLAG")), "neighbour's");
  EXPECT_EQ(ReadFile(elsewhere + "/dir/inside"), "inside");
  EXPECT_TRUE(fs::is_fifo(elsewhere + "/fifo"));
  EXPECT_FALSE(fs::exists(elsewhere + "/missing"));
  std::error_code ignored;
  fs::remove_all(elsewhere, ignored);
}

// Programs that start qort.exe from an argument list escape a quote inside an argument as
// \", which the command line's tokenizer does not know: the name the C runtime reads is
// refused, and the file the tokenizer would have named is left alone. An empty first
// argument names no file at all.
TEST_F(WineConsoleTest, NamesTheCommandLineCannotCarryAreRefused) {
  fs::create_directory(Path("a"));
  std::ofstream(Path("a/b")) << "keep";
  EXPECT_EQ(RunQort({"a\"b"}), kRefreshFailed);
  ExpectCreateReport(terminal(), "a\"b", kErrorInvalidName);
  EXPECT_EQ(ReadFile(Path("a/b")), "keep");
  EXPECT_EQ(RunQort({"", "RESCAN.NOW"}), kUsage);
  ExpectRows(terminal(), 1, expected::UsageRows(kWin32ShellCommands), Palette::kSixteen);
  EXPECT_FALSE(fs::exists(Path("RESCAN.NOW")));
}

// Keys typed into the terminal reach line input as the console's key events: characters
// are echoed, Backspace rubs one out, Enter ends the line; Ctrl-C typed while the program
// waits for them is the break that ends it with its report, as Ctrl-C ends a program.
TEST_F(WineConsoleTest, KeysAndCtrlCTypedDuringARun) {
  // Keys are typed once wine has taken the terminal's input as its console's: before that,
  // the terminal would echo them itself.
  const auto readyAndConsoleReads = [this] {
    return Shows("ready>") && (terminal().ModeNow().c_lflag & (ICANON | ECHO)) == 0;
  };
  const Launch launch{{"text=ready>", "readline"}, QORT_WIN32_CONSOLE_PROBE};
  {
    ASSERT_TRUE(StartUntil(launch, readyAndConsoleReads));
    terminal().Type("abx\x7f");
    ASSERT_TRUE(terminal().WaitForText("ready>ab ", kTimeout)) << terminal().RowText(0);
    terminal().Type("c\r");
    ASSERT_TRUE(terminal().WaitForExit(kTimeout));
    EXPECT_EQ(terminal().ExitStatus(), 0);
    // The line as read, CR LF included; the probe's own line end is the C library's, CR LF.
    EXPECT_EQ(terminal().CapturedStdout(), "line:abc\\x0D\\x0A\r\n");
    EXPECT_EQ(terminal().RowTextTrimmed(0), "ready>abc");
  }
  {
    ASSERT_TRUE(StartUntil(launch, readyAndConsoleReads));
    terminal().Type("\x03");
    ASSERT_TRUE(terminal().WaitForExit(kTimeout));
    EXPECT_EQ(terminal().ExitStatus(), kEndedByCtrlC);
    // The report on the console, which standard error is, on the line after the prompt.
    EXPECT_EQ(terminal().CapturedStdout(), "");
    EXPECT_EQ(terminal().RowTextTrimmed(0), "ready>");
    ExpectReportOnItsOwnLines(1);
  }
}

// An exception report on the console ends its line, as on a POSIX terminal, so that the
// shell's prompt starts a line of its own.
TEST_F(WineConsoleTest, AnExceptionReportOnTheConsoleEndsItsLine) {
  Launch launch{{"readline"}, QORT_WIN32_CONSOLE_PROBE};
  ASSERT_TRUE(
      StartUntil(launch, [this] { return (terminal().ModeNow().c_lflag & (ICANON | ECHO)) == 0; }));
  terminal().Type("\x03");
  ASSERT_TRUE(terminal().WaitForExit(kTimeout));
  EXPECT_EQ(terminal().ExitStatus(), kEndedByCtrlC);
  ExpectReportOnItsOwnLines(0);
}

// Ctrl-C typed while the program writes, and so spends its time inside the system, ends it as
// soon as a write returns. A program that only writes leaves the terminal in its line mode,
// where Ctrl-C reaches wine as the terminal's interrupt signal, which wine turns into the
// console's event.
TEST_F(WineConsoleTest, CtrlCTypedWhileTheProgramWritesEndsIt) {
  constexpr int kWritingSteps = 3000;
  Launch launch{{"text=ready>"}, QORT_WIN32_CONSOLE_PROBE};
  launch.arguments.insert(launch.arguments.end(), kWritingSteps, "text=.");
  ASSERT_TRUE(StartUntil(launch, [this] { return Shows("ready>"); }));
  terminal().Type("\x03");
  ASSERT_TRUE(terminal().WaitForExit(kTimeout));
  // Had the signal waited for the end of the writes, the probe would end with 0.
  EXPECT_EQ(terminal().ExitStatus(), kEndedByCtrlC);
  EXPECT_EQ(terminal().CapturedStdout(), "");
  // Below the dots written so far, which end inside a line.
  int head = kRows - 1;
  while (head > 0 && terminal().RowText(head).rfind(
                         "Exception EControlC in module console_probe.exe", 0) != 0) {
    --head;
  }
  ASSERT_GT(head, 0) << "no report";
  EXPECT_NE(terminal().RowTextTrimmed(head - 1), "") << "an empty line above the report";
  ExpectReportOnItsOwnLines(head);
}

// The console's window is the screen: its size is the terminal's, the first attribute is the
// one of the cell under the cursor (the console's light grey), and a line end on the bottom
// row scrolls the window up, the freed row in the attribute in force. At the end the cell
// under the cursor, where the next program writes, has the console's own attribute again.
TEST_F(WineConsoleTest, TheScreenIsTheConsolesWindow) {
  constexpr int kSmallRows = 10;
  constexpr int kSmallColumns = 40;
  Launch launch{{"report", "line=first", "line=second", "move=1,10", "colour=14", "line=bottom",
                 "line=next", "report"},
                QORT_WIN32_CONSOLE_PROBE,
                kSmallRows,
                kSmallColumns};
  EXPECT_EQ(Run(launch), 0);
  // The probe's reports, from the same C library, end in CR LF.
  EXPECT_EQ(terminal().CapturedStdout(),
            "cursor:1,1 io:0 attribute:7\r\ncursor:1,10 io:0 attribute:14\r\n");
  // Two line ends on the bottom row: "first" and "second" are gone over the top.
  for (int row = 0; row < kSmallRows - 3; ++row) ExpectBlankFrom(terminal(), {row, 0});
  ExpectRows(terminal(), kSmallRows - 3,
             {{{expected::kYellow, "bottom"}}, {{expected::kYellow, "next"}}}, Palette::kSixteen);
  for (int column = 0; column < kSmallColumns; ++column) {
    const VtermTerminal::Cell cell = terminal().CellAt(kSmallRows - 1, column);
    EXPECT_EQ(cell.byte, ' ') << column;
    EXPECT_EQ(cell.foreground, column == 0 ? kDefaultColour : expected::kYellow) << column;
  }
  ExpectCursor(terminal(), {kSmallRows - 1, 0});
}

// The window need not be the top of the screen buffer: with a buffer of 100 rows and the
// window moved down to row 50, the window's top row is the screen's first, and text goes
// there. (wine draws buffer rows as terminal rows, so the buffer is read back, not the
// terminal.)
TEST_F(WineConsoleTest, TheWindowMayStandAnywhereInTheScreenBuffer) {
  const Launch launch{{"buffer=100,50", "report", "text=here", "report", "row=50", "row=74"},
                      QORT_WIN32_CONSOLE_PROBE};
  EXPECT_EQ(Run(launch), 0);
  EXPECT_EQ(terminal().CapturedStdout(),
            "cursor:1,1 io:0 attribute:7\r\n"
            "cursor:5,1 io:0 attribute:7\r\n"
            "row 50:here\r\n"
            "row 74:\r\n");
}

// The console's cursor becomes an underline two scan lines thick when the console is first
// used, in percent of the font's cell as the console sizes its cursor. A console that gives
// no font (wine's, on a terminal) keeps the cursor as the user has it.
TEST_F(WineConsoleTest, TheCursorBecomesAnUnderlineOfTwoScanLinesWhereTheFontIsKnown) {
  const Launch launch{{"cursorshape", "text=x", "cursorshape"}, QORT_WIN32_CONSOLE_PROBE};
  EXPECT_EQ(Run(launch), 0);
  static const std::regex kShape("cursor size:(\\d+) visible:1 font height:(\\d+)\r\n");
  const std::string shown = terminal().CapturedStdout();
  std::smatch before;
  ASSERT_TRUE(std::regex_search(shown, before, kShape)) << shown;
  const std::string rest = before.suffix();
  std::smatch after;
  ASSERT_TRUE(std::regex_search(rest, after, kShape)) << shown;
  const int fontHeight = std::stoi(after[2]);
  const int expected =
      fontHeight > 0 ? std::clamp(2 * 100 / fontHeight, 1, 100) : std::stoi(before[1]);
  EXPECT_EQ(std::stoi(after[1]), expected) << shown;
}

// Without a console every message goes to standard error as plain text, each line of text
// once, CR LF for each line end and ending with one; the exit codes are those with a console,
// and standard output stays empty. With standard error closed as well nothing is shown at all.
TEST_F(WineConsoleTest, WithoutAConsoleMessagesGoToStandardErrorAsPlainText) {
  fs::create_directory(Path("dir"));
  struct Case {
    std::vector<std::string> arguments;
    int exitCode;
    std::string standardError;  // a pattern: the system's words are matched as ".+"
  };
  const Case cases[] = {
      {{"RESCAN.NOW"}, 0, ""},
      {{}, kUsage, Literal(PlainUsage(kWin32ShellCommands))},
      {{"?"}, 0, Literal(PlainText(expected::HelpRows(kWin32ShellCommands)))},
      {{"dir"}, kRefreshFailed, CreateReportPattern("dir", kErrorAccessDenied)},
      {{"no\\such\\flag"},
       kRefreshFailed,
       CreateReportPattern("no\\such\\flag", kErrorPathNotFound)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments.empty() ? "(none)" : c.arguments[0]);
    const DetachedRun run = RunWithoutConsole(c.arguments);
    EXPECT_EQ(run.exitCode, c.exitCode);
    EXPECT_TRUE(
        std::regex_match(run.standardError, std::regex(WithWindowsLineEnds(c.standardError))))
        << run.standardError;
    EXPECT_EQ(run.standardOutput, "");
    const DetachedRun silent = RunWithoutConsole(c.arguments, false);
    EXPECT_EQ(silent.exitCode, c.exitCode);
    EXPECT_EQ(silent.standardOutput, "");
  }
  EXPECT_TRUE(fs::is_regular_file(Path("RESCAN.NOW")));
}

}  // namespace
}  // namespace qort::e2e
