// The harness itself, driven by the shell: what a test reads back must be what was written.
#include "tests/e2e/vterm_terminal.h"

#include <gtest/gtest.h>

namespace qort::e2e {
namespace {

constexpr int kTimeout = 5000;

TEST(VtermTerminalTest, ReadsCellsColoursCursorAndCapturedOutput) {
  VtermTerminal terminal(10, 40);
  // The escape counts from 1 and the harness's reads from 0: row 3, column 5 here is CellAt(2, 4)
  // below.
  terminal.Feed("\x1b[3;5H");
  VtermTerminal::Options options;
  options.errorToTerminal = false;
  ASSERT_TRUE(
      terminal.Start({"/bin/sh", "-c",
                      "printf '\\033[0;91;44;5;1mA\\342\\230\\272\\033[0;39;49mb' >/dev/tty;"
                      " printf out; printf err >&2; exit 3"},
                     options));
  ASSERT_TRUE(terminal.WaitForExit(kTimeout));
  EXPECT_EQ(terminal.ExitStatus(), 3);
  // The three octal bytes are U+263A in UTF-8, which reads back as the single code page 437 byte
  // 0x01. The literal is split because "\x01b" would be one escape, 0x1B.
  EXPECT_EQ(terminal.RowTextTrimmed(2), std::string("    A\x01") + "b");
  const VtermTerminal::Cell a = terminal.CellAt(2, 4);
  EXPECT_EQ(a.terminalForeground, 9);  // SGR 91: light red
  // The text palette swaps the red and blue bits and keeps the bright one: 9 (8+1) becomes 12
  // (8+4), and blue 4 becomes 1.
  EXPECT_EQ(a.foreground, 12);         // light red in the text palette
  EXPECT_EQ(a.terminalBackground, 4);  // SGR 44: blue
  EXPECT_EQ(a.background, 1);
  EXPECT_TRUE(a.blink);
  EXPECT_TRUE(a.bold);
  const VtermTerminal::Cell b = terminal.CellAt(2, 6);
  // -1 is the terminal's default colour, which SGR 39 and 49 bring back.
  EXPECT_EQ(b.foreground, -1);
  EXPECT_EQ(b.background, -1);
  EXPECT_FALSE(b.blink);
  EXPECT_FALSE(b.bold);
  EXPECT_EQ(terminal.Cursor().row, 2);
  EXPECT_EQ(terminal.Cursor().column, 7);
  EXPECT_EQ(terminal.CapturedStdout(), "out");
  EXPECT_EQ(terminal.CapturedStderr(), "err");
  EXPECT_TRUE(terminal.ModeUnchanged());
}

// As a shell leaves it, standard error is the terminal unless the test asks for it.
TEST(VtermTerminalTest, StandardErrorIsTheTerminalByDefault) {
  VtermTerminal terminal(5, 20);
  ASSERT_TRUE(terminal.Start({"/bin/sh", "-c", "printf err >&2"}));
  ASSERT_TRUE(terminal.WaitForExit(kTimeout));
  EXPECT_EQ(terminal.RowTextTrimmed(0), "err");
  EXPECT_EQ(terminal.CapturedStderr(), "");
}

TEST(VtermTerminalTest, AnswersCursorQueriesFromItsCursor) {
  VtermTerminal terminal(10, 40);
  // The reply for this position, ESC [ 7 ; 1 2 R, is seven bytes long, the count dd reads. It has
  // no line end, so the child turns off line mode first.
  terminal.Feed("\x1b[7;12H");
  ASSERT_TRUE(terminal.Start(
      {"/bin/sh", "-c",
       "stty -icanon -echo min 0 time 10; printf '\\033[6n' >/dev/tty; dd bs=1 count=7 "
       "status=none </dev/tty | od -An -c; stty sane"}));
  ASSERT_TRUE(terminal.WaitForExit(kTimeout));
  // od -c pads each byte to four columns, hence the blanks. The ESC before the bracket is not
  // matched.
  EXPECT_NE(terminal.CapturedStdout().find("[   7   ;   1   2   R"), std::string::npos)
      << terminal.CapturedStdout();
  EXPECT_EQ(terminal.CursorQueryCount(), 1);
}

TEST(VtermTerminalTest, TypedKeysReachTheChildAndAHangingChildIsKilled) {
  VtermTerminal terminal(5, 20);
  ASSERT_TRUE(
      terminal.Start({"/bin/sh", "-c", "read line; echo \"got $line\" >/dev/tty; sleep 30"}));
  terminal.Type("hello\r");
  EXPECT_TRUE(terminal.WaitForText("got hello", kTimeout));
  // The child still sleeps when this short wait runs out, and the failed wait is what ends it.
  EXPECT_FALSE(terminal.WaitForExit(200));
  EXPECT_FALSE(terminal.Running());
}

TEST(VtermTerminalTest, BackgroundChildIsOutsideTheForegroundGroup) {
  VtermTerminal terminal(5, 40);
  VtermTerminal::Options options;
  options.background = true;
  // Fields 5 and 8 of /proc/PID/stat: the process group and the terminal's foreground group.
  ASSERT_TRUE(
      terminal.Start({"/bin/sh", "-c",
                      "read -r pid comm state ppid pgrp session tty tpgid rest </proc/$$/stat;"
                      " if [ \"$pgrp\" = \"$tpgid\" ]; then echo fg; else echo bg; fi"},
                     options));
  ASSERT_TRUE(terminal.WaitForExit(kTimeout));
  // The answer comes through the pipe, so the background child need not write to the terminal.
  EXPECT_EQ(terminal.CapturedStdout(), "bg\n");
}

}  // namespace
}  // namespace qort::e2e
