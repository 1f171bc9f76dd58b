// qort.exe, the Win32 build, as its users see it: run by wine in a pseudo-terminal whose far
// side is libvterm. wine draws its console there from the top left of an empty screen, so
// every run starts on a fresh terminal. The tests read back cells, colours and the cursor, the
// files left behind and the exit code.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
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

class WineConsoleTest : public ::testing::Test {
 protected:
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

  // Starts `program` (qort.exe by default) with `arguments` in the scratch directory.
  bool Start(VtermTerminal& terminal, const std::vector<std::string>& arguments,
             const char* program = QORT_WIN32_PROGRAM) {
    // wine draws its console only where standard output or standard error is the terminal:
    // standard error is, standard output stays the harness's pipe.
    std::vector<std::string> argv = {"/usr/bin/env", "-C",   directory_,
                                     "sh",           "-c",   "exec 2>/dev/tty; exec \"$0\" \"$@\"",
                                     QORT_WINE_RUN,  program};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    VtermTerminal::Options options;
    // wine turns the console's text into the locale's character set.
    options.environment = {"LC_ALL=C.UTF-8"};
    const bool started = terminal.Start(argv, options);
    EXPECT_TRUE(started) << "cannot start wine";
    return started;
  }

  // Runs qort.exe with `arguments` in the scratch directory to its end. Nothing may reach
  // standard output. Gives the exit code.
  int Run(VtermTerminal& terminal, const std::vector<std::string>& arguments) {
    if (!Start(terminal, arguments)) return -1;
    if (!terminal.WaitForExit(kTimeout)) {
      ADD_FAILURE() << "qort.exe did not end";
      return -1;
    }
    EXPECT_EQ(terminal.CapturedStdout(), "");
    return terminal.ExitStatus();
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
};

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

TEST_F(WineConsoleTest, TheUsageReminderGoesBelowTheCursorsRow) {
  VtermTerminal terminal(kRows, kColumns);
  EXPECT_EQ(Run(terminal, {}), kUsage);
  ExpectRows(terminal, 0, {{}});
  const std::vector<expected::Row> usage = expected::UsageRows(kWin32ShellCommands);
  ExpectRows(terminal, 1, usage);
  ExpectCursor(terminal, {1 + static_cast<int>(usage.size()), 0});
  EXPECT_TRUE(fs::is_empty(directory_)) << "no file is made";
}

TEST_F(WineConsoleTest, TheHelpPageFillsAClearedScreen) {
  // cmd.exe passes "?" as it is typed, and so does the shell that starts wine here.
  for (const char* help : {"?", "/?", "-?"}) {
    SCOPED_TRACE(help);
    VtermTerminal terminal(kRows, kColumns);
    EXPECT_EQ(Run(terminal, {help}), 0);
    const std::vector<expected::Row> page = expected::HelpRows(kWin32ShellCommands);
    ExpectRows(terminal, 0, page);
    ExpectRows(terminal, static_cast<int>(page.size()),
               std::vector<expected::Row>(kRows - page.size()));
    ExpectCursor(terminal, {static_cast<int>(page.size()), 0});
    EXPECT_TRUE(fs::is_empty(directory_)) << "nothing is created";
  }
}

// The create report shows GetLastError's number and the system's words for it, and the
// refresh ends with exit code 2.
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
    VtermTerminal terminal(kRows, kColumns);
    EXPECT_EQ(Run(terminal, {c.name}), kRefreshFailed);
    ExpectRows(terminal, 0, {{}});
    const VtermTerminal::Position afterName =
        ExpectFlow(terminal, {1, 0},
                   {{expected::kRed, "QORT: There was an error trying to create "},
                    {expected::kWhite, c.name},
                    {expected::kRed, "!"}});
    ExpectBlankFrom(terminal, afterName);
    ExpectRows(terminal, afterName.row + 1, {{}});
    const std::string number = std::to_string(c.number);
    VtermTerminal::Position end = ExpectFlow(terminal, {afterName.row + 2, 0},
                                             {{expected::kCyan, "The error reported was: "},
                                              {expected::kWhite, number},
                                              {expected::kCyan, " ("}});
    // The words are the system's in the user's language (wine's own): not read word for word.
    const std::string rest = terminal.RowTextTrimmed(end.row).substr(end.column);
    ASSERT_GE(rest.size(), 3u) << rest;
    EXPECT_EQ(rest.substr(rest.size() - 2), ").") << rest;
    const int fullStop = end.column + static_cast<int>(rest.size()) - 1;
    EXPECT_EQ(terminal.CellAt(end.row, fullStop - 1).foreground, expected::kCyan);
    EXPECT_EQ(terminal.CellAt(end.row, fullStop).foreground, expected::kRed);
    end.column = fullStop + 1;
    ExpectBlankFrom(terminal, end);
    ExpectCursor(terminal, end);
  }
  EXPECT_TRUE(fs::is_directory(Path("dir")));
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
    VtermTerminal terminal(kRows, kColumns);
    ASSERT_TRUE(Start(terminal, {c.option}));
    ASSERT_TRUE(terminal.WaitForExit(kTimeout));
    EXPECT_EQ(terminal.ExitStatus(), 0);
    EXPECT_EQ(terminal.CapturedStdout(), c.text);
    for (int row = 0; row < kRows; ++row) ExpectBlankFrom(terminal, {row, 0});
  }
  VtermTerminal terminal(kRows, kColumns);
  EXPECT_EQ(Run(terminal, {"--", "--help"}), 0);
  EXPECT_TRUE(fs::is_regular_file(Path("--help")));
}

// A refresh shows nothing: a missing flag is made, an existing one replaced by an empty file.
TEST_F(WineConsoleTest, ARefreshMakesAnEmptyFlagAndShowsNothing) {
  std::ofstream(Path("OLD.FLG")) << "old content";
  for (const char* name : {"RESCAN.NOW", "OLD.FLG"}) {
    SCOPED_TRACE(name);
    VtermTerminal terminal(kRows, kColumns);
    EXPECT_EQ(Run(terminal, {name}), 0);
    ASSERT_TRUE(fs::is_regular_file(Path(name)));
    EXPECT_EQ(ReadFile(Path(name)), "");
    for (int row = 0; row < kRows; ++row) ExpectBlankFrom(terminal, {row, 0});
  }
}

// The name is the system's own command line read by the tokenizer: wine quotes an argument
// with a blank, and the quotes give it back whole; no wildcard is ever expanded.
TEST_F(WineConsoleTest, NamesComeFromTheCommandLineAsWindowsKeepsIt) {
  std::ofstream(Path("a1")) << "keep";
  {
    VtermTerminal terminal(kRows, kColumns);
    EXPECT_EQ(Run(terminal, {"my flag.now"}), 0);
    EXPECT_TRUE(fs::is_regular_file(Path("my flag.now")));
  }
  {
    VtermTerminal terminal(kRows, kColumns);
    EXPECT_EQ(Run(terminal, {"a?"}), kRefreshFailed);
    EXPECT_EQ(ReadFile(Path("a1")), "keep") << "the wildcard matched nothing";
  }
}

// Keys typed into the terminal reach line input as the console's key events: characters
// are echoed, Backspace rubs one out, Enter ends the line; Ctrl-C typed while the program
// waits for them is the break that ends it with its report and exit code 1.
TEST_F(WineConsoleTest, KeysAndCtrlCTypedDuringARun) {
  // Keys are typed once wine has taken the terminal's input as its console's: before that,
  // the terminal would echo them itself.
  const auto consoleReads = [](VtermTerminal& terminal) {
    return terminal.WaitFor([&] { return (terminal.ModeNow().c_lflag & (ICANON | ECHO)) == 0; },
                            kTimeout);
  };
  {
    VtermTerminal terminal(kRows, kColumns);
    ASSERT_TRUE(Start(terminal, {"text=ready>", "readline"}, QORT_WIN32_CONSOLE_PROBE));
    ASSERT_TRUE(terminal.WaitForText("ready>", kTimeout));
    ASSERT_TRUE(consoleReads(terminal));
    terminal.Type("abx\x7f");
    ASSERT_TRUE(terminal.WaitForText("ready>ab ", kTimeout)) << terminal.RowText(0);
    terminal.Type("c\r");
    ASSERT_TRUE(terminal.WaitForExit(kTimeout));
    EXPECT_EQ(terminal.ExitStatus(), 0);
    // The line as read, CR LF included; the probe's own line end is the C library's, CR LF.
    EXPECT_EQ(terminal.CapturedStdout(), "line:abc\\x0D\\x0A\r\n");
    EXPECT_EQ(terminal.RowTextTrimmed(0), "ready>abc");
  }
  {
    VtermTerminal terminal(kRows, kColumns);
    ASSERT_TRUE(Start(terminal, {"text=ready>", "readline"}, QORT_WIN32_CONSOLE_PROBE));
    ASSERT_TRUE(terminal.WaitForText("ready>", kTimeout));
    ASSERT_TRUE(consoleReads(terminal));
    terminal.Type("\x03");
    ASSERT_TRUE(terminal.WaitForExit(kTimeout));
    EXPECT_EQ(terminal.ExitStatus(), 1);
    const std::string report = terminal.CapturedStdout();
    EXPECT_EQ(report.rfind("Exception EControlC in module ", 0), 0u) << report;
    EXPECT_NE(report.find(".\r\nControl-C hit.\r\n"), std::string::npos) << report;
  }
}

// Ctrl-C typed while the program writes, and so spends its time inside the system, ends it as
// soon as a write returns. A program that only writes leaves the terminal in its line mode,
// where Ctrl-C reaches wine as the terminal's interrupt signal, which wine turns into the
// console's event.
TEST_F(WineConsoleTest, CtrlCTypedWhileTheProgramWritesEndsIt) {
  constexpr int kWritingSteps = 3000;
  std::vector<std::string> steps = {"text=ready>"};
  steps.insert(steps.end(), kWritingSteps, "text=.");
  VtermTerminal terminal(kRows, kColumns);
  ASSERT_TRUE(Start(terminal, steps, QORT_WIN32_CONSOLE_PROBE));
  ASSERT_TRUE(terminal.WaitForText("ready>", kTimeout));
  terminal.Type("\x03");
  ASSERT_TRUE(terminal.WaitForExit(kTimeout));
  // Had the signal waited for the end of the writes, the probe would end with 0.
  EXPECT_EQ(terminal.ExitStatus(), 1);
  const std::regex report(
      "Exception EControlC in module console_probe\\.exe at [0-9A-F]{8,}\\.\r\n"
      "(File: \\S+ Line#: \\d+\r\n)?Control-C hit\\.\r\n");
  EXPECT_TRUE(std::regex_match(terminal.CapturedStdout(), report)) << terminal.CapturedStdout();
}

// The console's window is the screen: its size is the terminal's, the first attribute is the
// one of the cell under the cursor (the console's light grey), and a line end on the bottom
// row scrolls the window up, the freed row in the attribute in force.
TEST_F(WineConsoleTest, TheScreenIsTheConsolesWindow) {
  constexpr int kSmallRows = 10;
  constexpr int kSmallColumns = 40;
  VtermTerminal terminal(kSmallRows, kSmallColumns);
  ASSERT_TRUE(Start(terminal,
                    {"report", "line=first", "line=second", "move=1,10", "colour=14", "line=bottom",
                     "line=next", "report"},
                    QORT_WIN32_CONSOLE_PROBE));
  ASSERT_TRUE(terminal.WaitForExit(kTimeout));
  EXPECT_EQ(terminal.ExitStatus(), 0);
  // The probe's reports, from the same C library, end in CR LF.
  EXPECT_EQ(terminal.CapturedStdout(),
            "cursor:1,1 io:0 attribute:7\r\ncursor:1,10 io:0 attribute:14\r\n");
  // Two line ends on the bottom row: "first" and "second" are gone over the top.
  for (int row = 0; row < kSmallRows - 3; ++row) ExpectBlankFrom(terminal, {row, 0});
  ExpectRows(terminal, kSmallRows - 3,
             {{{expected::kYellow, "bottom"}}, {{expected::kYellow, "next"}}});
  for (int column = 0; column < kSmallColumns; ++column) {
    const VtermTerminal::Cell cell = terminal.CellAt(kSmallRows - 1, column);
    EXPECT_EQ(cell.byte, ' ') << column;
    EXPECT_EQ(cell.foreground, expected::kYellow) << column;
  }
  ExpectCursor(terminal, {kSmallRows - 1, 0});
}

// Without a console every message goes to standard error as plain text, each line of text
// once, ending with a line end; the exit codes are those with a console, and standard output
// stays empty. With standard error closed as well nothing is shown at all.
TEST_F(WineConsoleTest, WithoutAConsoleMessagesGoToStandardErrorAsPlainText) {
  fs::create_directory(Path("dir"));
  struct Case {
    std::vector<std::string> arguments;
    int exitCode;
    std::string standardError;  // a pattern: the system's words are matched as ".+"
  };
  const auto literal = [](const std::string& text) {
    return std::regex_replace(text, std::regex(R"([.^$|()\[\]{}*+?\\])"), R"(\$&)");
  };
  const auto report = [&](const std::string& name, int number) {
    std::string pattern = literal(PlainCreateReport(name, number, " (WORDS)"));
    return pattern.replace(pattern.find("WORDS"), 5, "[^\n]+");
  };
  const Case cases[] = {
      {{"RESCAN.NOW"}, 0, ""},
      {{}, kUsage, literal(PlainUsage(kWin32ShellCommands))},
      {{"?"}, 0, literal(PlainText(expected::HelpRows(kWin32ShellCommands)))},
      {{"dir"}, kRefreshFailed, report("dir", kErrorAccessDenied)},
      {{"no\\such\\flag"}, kRefreshFailed, report("no\\such\\flag", kErrorPathNotFound)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments.empty() ? "(none)" : c.arguments[0]);
    const DetachedRun run = RunWithoutConsole(c.arguments);
    EXPECT_EQ(run.exitCode, c.exitCode);
    EXPECT_TRUE(std::regex_match(run.standardError, std::regex(c.standardError)))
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
