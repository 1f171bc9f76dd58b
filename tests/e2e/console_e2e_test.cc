// The console on a real terminal: the probe program writes through StandardOutput and reads
// StandardInput in a pty whose far side is libvterm; the tests read back cells, colours, the
// cursor and the terminal's mode.
#include <termios.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/e2e/vterm_terminal.h"
#include "tests/support/target_program.h"

namespace qort::e2e {
namespace {

constexpr int kTimeout = 5000;
constexpr int kRows = 25;
constexpr int kColumns = 80;
constexpr int kRed = 4;     // light red as the terminal shows it: red, not bold
constexpr int kSgrRed = 1;  // SGR 31

std::vector<std::string> Probe(const std::vector<std::string>& steps) {
  std::vector<std::string> argv = support::TargetCommand(CONSOLE_PROBE);
  argv.insert(argv.end(), steps.begin(), steps.end());
  return argv;
}

// Runs the probe to its end and checks what every run must leave: exit code 0, nothing on
// standard output or error, the terminal's mode as it was.
void RunProbe(VtermTerminal& terminal, std::vector<std::string> steps,
              const VtermTerminal::Options& options = {}) {
  ASSERT_TRUE(terminal.Start(Probe(std::move(steps)), options));
  ASSERT_TRUE(terminal.WaitForExit(kTimeout));
  EXPECT_EQ(terminal.ExitStatus(), 0);
  EXPECT_EQ(terminal.CapturedStdout(), "");
  EXPECT_EQ(terminal.CapturedStderr(), "");
  EXPECT_TRUE(terminal.ModeUnchanged());
}

std::string MoveTo(int row, int column) {
  return "\x1b[" + std::to_string(row + 1) + ";" + std::to_string(column + 1) + "H";
}

TEST(ConsoleEndToEndTest, TextAppearsAtTheCursorInTheColourSet) {
  VtermTerminal terminal(kRows, kColumns);
  terminal.Feed(MoveTo(4, 9));
  RunProbe(terminal, {"colour=12", "text=Hello", "colour=15", "line=!"});
  EXPECT_EQ(terminal.RowTextTrimmed(4), std::string(9, ' ') + "Hello!");
  for (int column = 9; column < 14; ++column) {
    EXPECT_EQ(terminal.CellAt(4, column).foreground, kRed) << column;
    EXPECT_EQ(terminal.CellAt(4, column).terminalForeground, kSgrRed) << column;
    EXPECT_FALSE(terminal.CellAt(4, column).bold) << column;
    EXPECT_EQ(terminal.CellAt(4, column).background, -1) << column;
    EXPECT_FALSE(terminal.CellAt(4, column).blink) << column;
  }
  EXPECT_EQ(terminal.CellAt(4, 14).foreground, -1);  // white: the terminal's own, in bold
  EXPECT_TRUE(terminal.CellAt(4, 14).bold);
  EXPECT_EQ(terminal.Cursor().row, 5);
  EXPECT_EQ(terminal.Cursor().column, 0);
  // Asked once, when the first text was about to be shown; tracked from then on.
  EXPECT_EQ(terminal.CursorQueryCount(), 1);
}

TEST(ConsoleEndToEndTest, ColoursMapToTheTerminalPalette) {
  struct Case {
    int colour;
    int foreground;  // -1: the terminal's default colour
    bool bold;
    bool blink;
  };
  // Only the basic colours: a light colour as its basic one, white the terminal's own in bold.
  const Case cases[] = {{0, -1, false, false},   {1, 1, false, false},    {4, 4, false, false},
                        {6, 6, false, false},    {9, 1, false, false},    {14, 6, false, false},
                        {7, -1, false, false},   {8, -1, false, false},   {15, -1, true, false},
                        {28, kRed, false, true}, {140, kRed, false, true}};
  for (const Case& c : cases) {
    VtermTerminal terminal(kRows, kColumns);
    terminal.Feed(MoveTo(0, 0));
    RunProbe(terminal, {"colour=" + std::to_string(c.colour), "text=x"});
    const VtermTerminal::Cell cell = terminal.CellAt(0, 0);
    EXPECT_EQ(cell.byte, 'x') << c.colour;
    EXPECT_EQ(cell.foreground, c.foreground) << c.colour;
    EXPECT_EQ(cell.bold, c.bold) << c.colour;
    EXPECT_EQ(cell.background, -1) << c.colour;
    EXPECT_EQ(cell.blink, c.blink) << c.colour;
  }
}

TEST(ConsoleEndToEndTest, WrapsAtOnceAtTheRightEdgeOfAnyWidth) {
  for (int columns : {80, 40}) {
    VtermTerminal terminal(kRows, columns);
    terminal.Feed(MoveTo(2, 0));
    const std::string full(static_cast<std::size_t>(columns), 'w');
    RunProbe(terminal, {"text=" + full, "line=", "text=z"});
    EXPECT_EQ(terminal.RowText(2), full) << columns;
    // The line as wide as the window leaves an empty line below it.
    EXPECT_EQ(terminal.RowTextTrimmed(3), "") << columns;
    EXPECT_EQ(terminal.RowTextTrimmed(4), "z") << columns;
    // The end of the program ends the line the cursor was left in.
    EXPECT_EQ(terminal.Cursor().row, 5) << columns;
    EXPECT_EQ(terminal.Cursor().column, 0) << columns;
  }
}

TEST(ConsoleEndToEndTest, ATerminalWiderThan256ColumnsWrapsAfterColumn256) {
  VtermTerminal terminal(30, 300);
  terminal.Feed(MoveTo(2, 250));
  RunProbe(terminal, {"text=0123456789"});
  EXPECT_EQ(terminal.RowTextTrimmed(2), std::string(250, ' ') + "012345");
  EXPECT_EQ(terminal.RowTextTrimmed(3), "6789");
}

TEST(ConsoleEndToEndTest, TextOnTheBottomRowScrollsTheScreen) {
  VtermTerminal terminal(kRows, kColumns);
  terminal.Feed(MoveTo(5, 0) + "keep" + MoveTo(kRows - 1, 0));
  RunProbe(terminal, {"line=abc", "line=def", "text=" + std::string(kColumns, 'q')});
  // Three scrolls: two line ends and the immediate wrap of the full bottom row.
  EXPECT_EQ(terminal.RowTextTrimmed(kRows - 5), "");
  EXPECT_EQ(terminal.RowTextTrimmed(kRows - 4), "abc");
  EXPECT_EQ(terminal.RowTextTrimmed(kRows - 3), "def");
  EXPECT_EQ(terminal.RowText(kRows - 2), std::string(kColumns, 'q'));
  EXPECT_EQ(terminal.RowTextTrimmed(kRows - 1), "");
  EXPECT_EQ(terminal.CellAt(kRows - 1, 0).background, -1);
  EXPECT_EQ(terminal.RowTextTrimmed(2), "keep");
  EXPECT_EQ(terminal.Cursor().row, kRows - 1);
  EXPECT_EQ(terminal.Cursor().column, 0);
}

TEST(ConsoleEndToEndTest, EveryByteButTheFourControlsIsOneGlyph) {
  std::string text, expected;
  for (int byte = 0; byte < 256; ++byte) {
    if (byte == 7 || byte == 8 || byte == 10 || byte == 13) continue;
    char escaped[8];
    std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
    text += escaped;
    expected.push_back(byte == 0 ? ' ' : static_cast<char>(byte));
  }
  VtermTerminal terminal(kRows, kColumns);
  terminal.Feed(MoveTo(0, 5) + "marker" + MoveTo(3, 0));
  RunProbe(terminal, {"text=" + text});
  std::string shown;
  for (int row = 3; row < 3 + 4; ++row) shown += terminal.RowText(row);
  EXPECT_EQ(shown.substr(0, expected.size()), expected);
  // Nothing acted on ESC, CSI or the others: the screen was neither cleared nor moved.
  EXPECT_EQ(terminal.RowTextTrimmed(0), "     marker");
  // The cursor behind the last glyph, and the line ended at the end of the program.
  EXPECT_EQ(terminal.RowTextTrimmed(3 + static_cast<int>(expected.size()) / kColumns),
            expected.substr(expected.size() / kColumns * kColumns));
  EXPECT_EQ(terminal.Cursor().row, 4 + static_cast<int>(expected.size()) / kColumns);
  EXPECT_EQ(terminal.Cursor().column, 0);
}

TEST(ConsoleEndToEndTest, ANameFullOfControlBytesCannotRetitleClearOrRecolour) {
  VtermTerminal terminal(kRows, kColumns);
  terminal.Feed(MoveTo(0, 0) + "untouched" + MoveTo(5, 0));
  const std::string name = "a\\x1B]2;evil\\x07b\\x1B[2Jc\\x1B[31md\\x9B\\x0Ce\\x09f";
  RunProbe(terminal, {"colour=12", "line=" + name});
  EXPECT_EQ(terminal.RowTextTrimmed(0), "untouched");
  // BEL sounds and shows nothing; every other byte is one cell.
  EXPECT_EQ(terminal.RowTextTrimmed(5),
            "a\x1b]2;evilb\x1b[2Jc\x1b[31md\x9b\x0c"
            "e\x09"
            "f");
  for (int column = 0; column < 20; ++column) {
    EXPECT_EQ(terminal.CellAt(5, column).foreground, kRed) << column;
  }
  // Only the console's own sequences reached the terminal: one bell, no OSC.
  EXPECT_EQ(terminal.TerminalOutput().find("\x1b]"), std::string::npos);
}

TEST(ConsoleEndToEndTest, BellSoundsOnceAndTheRunGoesOnAcrossIt) {
  VtermTerminal terminal(kRows, kColumns);
  terminal.Feed(MoveTo(1, 0));
  RunProbe(terminal, {"text=x\\x07yz"});
  EXPECT_EQ(terminal.RowTextTrimmed(1), "xyz");
  int bells = 0;
  for (char byte : terminal.TerminalOutput()) bells += byte == '\a';
  EXPECT_EQ(bells, 1);
  EXPECT_EQ(terminal.Cursor().row, 2);  // the line ended at the end of the program
  EXPECT_EQ(terminal.Cursor().column, 0);
}

TEST(ConsoleEndToEndTest, ClearBlanksTheScreenWithoutAskingForTheCursor) {
  VtermTerminal terminal(kRows, kColumns);
  terminal.Feed(MoveTo(3, 3) + "old text" + MoveTo(kRows - 1, 0) + "more");
  RunProbe(terminal, {"clear", "line=top"});
  EXPECT_EQ(terminal.RowTextTrimmed(0), "top");
  for (int row = 1; row < kRows; ++row) EXPECT_EQ(terminal.RowTextTrimmed(row), "") << row;
  EXPECT_EQ(terminal.CursorQueryCount(), 0);
  EXPECT_EQ(terminal.Cursor().row, 1);
}

TEST(ConsoleEndToEndTest, ARunThatShowsNothingMakesNoTerminalTraffic) {
  for (const std::vector<std::string>& steps :
       std::vector<std::vector<std::string>>{{}, {"text="}, {"colour=12", "text="}}) {
    VtermTerminal terminal(kRows, kColumns);
    RunProbe(terminal, steps);
    EXPECT_EQ(terminal.TerminalOutput(), "");
  }
}

TEST(ConsoleEndToEndTest, RedirectedStandardOutputCapturesNothing) {
  VtermTerminal terminal(kRows, kColumns);
  terminal.Feed(MoveTo(0, 0));
  RunProbe(terminal, {"line=shown on the screen"});
  EXPECT_EQ(terminal.RowTextTrimmed(0), "shown on the screen");
  EXPECT_EQ(terminal.CapturedStdout(), "");
}

// Without a terminal the text goes to standard error as plain lines: no colour, no clear, no
// bell; nothing reaches a terminal.
TEST(ConsoleEndToEndTest, WithoutATerminalTextGoesToStandardErrorAsPlainText) {
  VtermTerminal terminal(kRows, kColumns);
  VtermTerminal::Options options;
  options.controllingTerminal = false;
  ASSERT_TRUE(
      terminal.Start(Probe({"colour=12", "line=lost", "clear", "text=\\x07", "report"}), options));
  ASSERT_TRUE(terminal.WaitForExit(kTimeout));
  EXPECT_EQ(terminal.ExitStatus(), 0);
  // Only the probe's own report: IoResult stayed 0 and the attribute is light red.
  EXPECT_EQ(terminal.CapturedStdout(), "cursor:1,1 io:0 attribute:12\n");
  EXPECT_EQ(terminal.CapturedStderr(), "lost\n");
  EXPECT_EQ(terminal.TerminalOutput(), "");
}

TEST(ConsoleEndToEndTest, InTheBackgroundTextIsShownWithoutQueryAndWithoutStopping) {
  VtermTerminal terminal(kRows, kColumns);
  terminal.Feed(MoveTo(3, 0));
  VtermTerminal::Options options;
  options.background = true;
  options.stopBackgroundWriters = true;
  RunProbe(terminal, {"line=from the background"}, options);
  EXPECT_EQ(terminal.CursorQueryCount(), 0);
  // Not allowed to ask, the console starts at column 1 of the terminal's own line.
  EXPECT_EQ(terminal.RowTextTrimmed(3), "from the background");
  EXPECT_EQ(terminal.Cursor().row, 4);
}

// Waits until the probe reads keys: the terminal is then out of canonical mode.
bool WaitForKeyMode(VtermTerminal& terminal) {
  return terminal.WaitFor([&] { return (terminal.ModeNow().c_lflag & ICANON) == 0; }, kTimeout);
}

TEST(ConsoleEndToEndTest, TypedLineWithEditingKeys) {
  VtermTerminal terminal(kRows, kColumns);
  terminal.Feed(MoveTo(6, 0));
  ASSERT_TRUE(terminal.Start(Probe({"text=Name: ", "readline"})));
  ASSERT_TRUE(WaitForKeyMode(terminal));
  terminal.Type(
      "ab\x7f"
      "c\x1b[D\x1b[1;5C\x1bOP\x1b[15~");  // BS, arrows, F1, F5 ignored
  EXPECT_TRUE(terminal.WaitForText("Name: ac", kTimeout));
  terminal.Type("\x1b");  // a lone ESC: the whole line goes
  terminal.Pump(150);
  EXPECT_EQ(terminal.RowTextTrimmed(6), "Name:");
  terminal.Type("hello\x1b[3~\x1b[H\x08!\r");
  ASSERT_TRUE(terminal.WaitForExit(kTimeout));
  EXPECT_EQ(terminal.ExitStatus(), 0);
  EXPECT_EQ(terminal.CapturedStdout(), "line:hell!\\x0D\\x0A\n");
  EXPECT_EQ(terminal.RowTextTrimmed(6), "Name: hell!");
  EXPECT_EQ(terminal.Cursor().row, 7);
  EXPECT_EQ(terminal.Cursor().column, 0);
  EXPECT_TRUE(terminal.ModeUnchanged());
}

TEST(ConsoleEndToEndTest, KeysTypedBeforeTextAtTheCursorStopTheQuestionAndAreKept) {
  VtermTerminal terminal(kRows, kColumns);
  terminal.Feed(MoveTo(2, 4));
  ASSERT_TRUE(terminal.Start(Probe({"sleep=300", "text=>", "readline"})));
  terminal.Type("early\r");  // typed before the probe shows anything
  ASSERT_TRUE(terminal.WaitForExit(kTimeout));
  EXPECT_EQ(terminal.CapturedStdout(), "line:early\\x0D\\x0A\n");
  // With keys waiting the terminal is not asked: the text starts its own line.
  EXPECT_EQ(terminal.CursorQueryCount(), 0);
  // The keys were echoed on row 2 and ended it.
  EXPECT_EQ(terminal.RowTextTrimmed(2), "    early");
  EXPECT_EQ(terminal.CellAt(3, 0).byte, '>');
  EXPECT_TRUE(terminal.ModeUnchanged());
}

TEST(ConsoleEndToEndTest, CtrlCDuringLineInputEndsTheProgramAndRestoresTheMode) {
  VtermTerminal terminal(kRows, kColumns);
  terminal.Feed(MoveTo(2, 0));
  ASSERT_TRUE(terminal.Start(Probe({"text=> ", "readline", "line=not reached"})));
  ASSERT_TRUE(WaitForKeyMode(terminal));
  terminal.Type("abc");
  ASSERT_TRUE(terminal.WaitForText("> abc", kTimeout));
  terminal.Type("\x03");
  ASSERT_TRUE(terminal.WaitForExit(kTimeout));
  // Not dismissed: the run-time failure handling ends the program with its report, on the
  // terminal that standard error is, on the line after the input it cut short, and then by
  // the signal.
  EXPECT_EQ(terminal.ExitStatus(), support::kSignalStatusBase + SIGINT);
  EXPECT_EQ(terminal.CapturedStdout(), "");
  EXPECT_EQ(terminal.RowTextTrimmed(2), "> abc");
  EXPECT_EQ(terminal.RowTextTrimmed(3).rfind("Exception EControlC in module ", 0), 0u)
      << terminal.RowTextTrimmed(3);
  EXPECT_EQ(terminal.RowTextTrimmed(4), "Control-C hit.");
  EXPECT_EQ(terminal.Cursor().row, 5);
  EXPECT_EQ(terminal.Cursor().column, 0);
  EXPECT_TRUE(terminal.ModeUnchanged());
}

}  // namespace
}  // namespace qort::e2e
