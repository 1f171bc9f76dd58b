/*
 * Runs the console against a simulated screen and checks both what ends up in the cells and which
 * screen calls were made on the way. Start brings the console up with the screen already captured,
 * so the expected call lists after it hold only the calls of the operation under test. Text then
 * goes in either through Show or through write statements on StandardOutput, which pass through
 * the record's 128-byte buffer and the console driver. Rows and columns of the simulated screen
 * count from 0, those of MoveCursor, CursorColumn and CursorRow from 1.
 */
#include "console/console.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <string>
#include <utility>
#include <vector>

#include "tests/support/console_test_fixture.h"

namespace qort {
namespace {

// An attribute byte holds the background in its upper half and the foreground in its lower half:
// 0x1E is background 1 with foreground 14.
constexpr std::uint8_t kYellowOnBlue = 0x1E;
constexpr std::uint8_t kGreyOnBlue = 0x17;

TEST_F(ConsoleTest, StartupCapturesTheScreenAndBindsTheStandardRecordsToTheConsole) {
  screen().SetCell(3, 10, 'x', kYellowOnBlue);
  screen().SetCursor(3, 10);
  // Called directly instead of through Start, so that the capture is still outstanding and its
  // calls can be seen.
  ConsoleStartup();
  EXPECT_TRUE(screen().Calls().empty()) << "the screen waits for the first console operation";
  // The first console operation, so it captures the screen before it changes the colour. The
  // captured 0x1E keeps its background 0x10 and takes foreground 15, which gives 0x1F.
  SetForegroundColour(15);
  EXPECT_EQ(screen().Calls(),
            (std::vector<std::string>{"VioGetFont 14 0", "VioSetCurType 14 15 1 0", "VioGetMode 34",
                                      "VioGetCurPos", "VioGetCurPos", "VioReadCellStr 2 3 10"}));
  EXPECT_EQ(ScreenColumns, 80);
  EXPECT_EQ(ScreenRows, 25);
  EXPECT_EQ(WindowLeft, 0);
  EXPECT_EQ(WindowTop, 0);
  EXPECT_EQ(WindowRight, 79);
  EXPECT_EQ(WindowBottom, 24);
  EXPECT_EQ(StartAttribute, kYellowOnBlue);
  EXPECT_EQ(CurrentAttribute, 0x1F) << "white on the blue the screen had";
  CaptureConsoleScreen();
  Show("x");
  EXPECT_EQ(std::count(screen().Calls().begin(), screen().Calls().end(), "VioGetMode 34"), 1)
      << "the screen is captured once";

  EXPECT_EQ(StandardInput.Handle, -1);
  EXPECT_EQ(StandardInput.State, FileOpenForInput);
  EXPECT_EQ(StandardInput.TransferOperation, ConsoleReadLine);
  EXPECT_EQ(StandardInput.FlushOperation, ConsoleFlushInput);
  EXPECT_EQ(StandardInput.CloseOperation, ConsoleClose);
  EXPECT_EQ(StandardOutput.Handle, -1);
  EXPECT_EQ(StandardOutput.State, FileOpenForOutput);
  EXPECT_EQ(StandardOutput.OpenOperation, ConsoleOpen);
  EXPECT_EQ(StandardOutput.TransferOperation, ConsoleTransfer);
  EXPECT_EQ(StandardOutput.FlushOperation, ConsoleWrite);
  EXPECT_EQ(StandardOutput.BufferAddress, StandardOutput.DefaultBuffer);
  EXPECT_EQ(StandardOutput.BufferSize, 128u);

  EXPECT_EQ(BreakCheckHook, BreakCheck);
  EXPECT_EQ(ExceptionHook, InterruptHook);
  // Zero means that the hook is installed and had no predecessor; not installed would be
  // kExceptionHookNotInstalled, with all bits set.
  EXPECT_EQ(PreviousExceptionHook, 0u);
  EXPECT_EQ(system_.Calls(), std::vector<std::string>{"DosSetSignalExceptionFocus 1"});
}

TEST_F(ConsoleTest, StartupReplacesTheDiskBindingWithoutClosingTheHandles) {
  // Gives the record a system binding first, so that Start has one to replace. BindToConsole only
  // overwrites the record's fields, so the call list below holds no close, and handle 1 receives
  // no text.
  BindFileName(StandardOutput, {});
  OpenFileForOutput(StandardOutput);
  system_.ClearCalls();
  Start();
  WriteTextItem(StandardOutput, "on the screen", 0);
  EndWriteLine(StandardOutput);
  CloseFile(StandardOutput);
  EXPECT_EQ(system_.Calls(), std::vector<std::string>{"DosSetSignalExceptionFocus 1"});
  EXPECT_EQ(system_.Written(1), "");
  EXPECT_EQ(screen().RowText(0), "on the screen");
  EXPECT_EQ(IoResult, 0);
}

TEST_F(ConsoleTest, WithoutAFontTheCursorShapeStays) {
  // The cursor's scan lines are computed from the font height, so without a readable font
  // VioSetCurType has to be skipped altogether.
  screen().SetFontHeight(0);
  Start();
  EXPECT_FALSE(screen().CursorShapeSet());
}

TEST_F(ConsoleTest, WithoutAScreenEveryWriteSucceedsAndShowsNothing) {
  // With the mode unreadable the sizes stay 0, and with the cell unreadable the attribute falls
  // back to light grey. The console driver returns 0 whatever the screen calls report, which is
  // why IoResult stays 0.
  screen().SetNoScreen();
  Start();
  EXPECT_EQ(ScreenColumns, 0);
  EXPECT_EQ(ScreenRows, 0);
  EXPECT_EQ(CurrentAttribute, kLightGrey);
  SetForegroundColour(12);
  WriteTextItem(StandardOutput, "lost", 0);
  EndWriteLine(StandardOutput);
  ClearWindow();
  CloseFile(StandardOutput);
  EXPECT_EQ(IoResult, 0);
  EXPECT_EQ(screen().RowText(0), "");
}

TEST_F(ConsoleTest, TextStartsInTheColoursUnderTheCursor) {
  // Only the cell under the cursor has these colours, so "a" can get them only from the capture.
  screen().SetCell(0, 0, ' ', kYellowOnBlue);
  Start();
  Show("a");
  SetForegroundColour(15);
  Show("b");
  EXPECT_EQ(screen().AttributeAt(0, 0), kYellowOnBlue);
  EXPECT_EQ(screen().AttributeAt(0, 1), 0x1F);
}

TEST_F(ConsoleTest, SetForegroundColourKeepsTheBackgroundAndSetsBlinkAbove15) {
  struct Case {
    std::uint8_t before, colour, after;
  };
  // Above 15 the low bits give the colour and the blink bit is added: 28 is 0x1C, which becomes
  // 0x8C and, on background 0x10, 0x9C. 140 is 0x8C and ends the same. A plain colour clears an
  // earlier blink, as 0x9E with 12 gives 0x1C.
  const Case cases[] = {
      {kGreyOnBlue, 12, 0x1C}, {kGreyOnBlue, 28, 0x9C}, {kGreyOnBlue, 140, 0x9C},
      {kGreyOnBlue, 0, 0x10},  {kGreyOnBlue, 16, 0x90}, {0x9E, 12, 0x1C},
      {0x70, 255, 0xFF},       {0x07, 7, 0x07},
  };
  Start();
  for (const Case& c : cases) {
    CurrentAttribute = c.before;
    SetForegroundColour(c.colour);
    EXPECT_EQ(CurrentAttribute, c.after) << int{c.before} << " " << int{c.colour};
  }
}

TEST_F(ConsoleTest, DisplayTextPlacesRunsWrapsAndScrolls) {
  // The start and the expected cursor are 0-based. The three counts are calls that write a run,
  // calls that scroll, and alarms; rowsAfter pairs a row with its expected text.
  struct Case {
    const char* name;
    int columns, rows;
    int startRow, startColumn;
    std::string text;
    int cursorRow, cursorColumn;
    int writes, scrolls, alarms;
    std::vector<std::pair<int, std::string>> rowsAfter;
  };
  const std::string line80(80, 'w');
  // The write counts follow from what ends a run. A full row, LF, CR and BS do: "ab\bc" takes two
  // writes, and 200 bytes take three (80, 80 and 40), ending at row 2, column 40. BEL does not, so
  // "xy\az" takes one. The wrap happens with the last cell of a row, not with the next character:
  // a full row 3 leaves the cursor on row 4, and a CR LF after it moves on to row 5.
  const Case cases[] = {
      {"full row wraps at once", 80, 25, 3, 0, line80, 4, 0, 1, 0, 0, {{3, line80}, {4, ""}}},
      {"full row above the bottom wraps onto it without a scroll",
       80,
       25,
       23,
       0,
       line80,
       24,
       0,
       1,
       0,
       0,
       {{23, line80}, {24, ""}}},
      {"full row then CR LF leaves an empty row",
       80,
       25,
       3,
       0,
       line80 + "\r\n",
       5,
       0,
       1,
       0,
       0,
       {{3, line80}, {4, ""}}},
      {"full bottom row scrolls at once",
       80,
       25,
       24,
       0,
       line80,
       24,
       0,
       1,
       1,
       0,
       {{23, line80}, {24, ""}}},
      {"bottom-right cell scrolls",
       80,
       25,
       24,
       79,
       "Z",
       24,
       0,
       1,
       1,
       0,
       {{23, std::string(79, ' ') + "Z"}, {24, ""}}},
      {"LF keeps the column", 80, 25, 5, 7, "\n", 6, 7, 0, 0, 0, {}},
      {"LF on the bottom row scrolls", 80, 25, 24, 7, "ab\n", 24, 9, 1, 1, 0, {{23, "       ab"}}},
      {"CR returns to the left edge and erases nothing",
       80,
       25,
       5,
       7,
       "abc\r",
       5,
       0,
       1,
       0,
       0,
       {{5, "       abc"}}},
      {"BS at the left edge does nothing", 80, 25, 5, 0, "\b", 5, 0, 0, 0, 0, {}},
      {"BS moves left without erasing", 80, 25, 5, 0, "ab\bc", 5, 2, 2, 0, 0, {{5, "ac"}}},
      {"BS alone leaves the character", 80, 25, 5, 0, "ab\b", 5, 1, 1, 0, 0, {{5, "ab"}}},
      {"BEL joins the runs", 80, 25, 0, 0, "xy\az", 0, 3, 1, 0, 1, {{0, "xyz"}}},
      {"count 0", 80, 25, 6, 6, "", 6, 6, 0, 0, 0, {}},
      {"40 columns",
       40,
       25,
       0,
       0,
       std::string(41, 'v'),
       1,
       1,
       2,
       0,
       0,
       {{0, std::string(40, 'v')}, {1, "v"}}},
      {"long text: one write per row",
       80,
       25,
       0,
       0,
       std::string(200, 'r'),
       2,
       40,
       3,
       0,
       0,
       {{2, std::string(40, 'r')}}},
      {"TAB ESC NUL FF DEL are cells",
       80,
       25,
       0,
       0,
       std::string("\t\x1b\0\x0c\x7f", 5),
       0,
       5,
       1,
       0,
       0,
       {{0, std::string("\t\x1b\0\x0c\x7f", 5)}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    UseScreen(c.columns, c.rows);
    Start(c.startRow, c.startColumn);
    Show(c.text);
    EXPECT_EQ(screen().CursorRow(), c.cursorRow);
    EXPECT_EQ(screen().CursorColumn(), c.cursorColumn);
    EXPECT_EQ(screen().CountCalls("VioWrtCharStrAtt"), c.writes);
    EXPECT_EQ(screen().CountCalls("VioScrollUp"), c.scrolls);
    EXPECT_EQ(screen().AlarmCount(), c.alarms);
    // One cursor read at the start, one cursor set at the end, whatever the text.
    EXPECT_EQ(screen().CountCalls("VioGetCurPos"), 1);
    // This holds for the empty text too, whose update still begins and ends.
    EXPECT_EQ(screen().CountCalls("VioSetCurPos"), 1);
    // The cursor is set last, after the pending run has been written, so that it ends up behind
    // the text.
    EXPECT_EQ(screen().Calls().back(),
              "VioSetCurPos " + std::to_string(c.cursorRow) + " " + std::to_string(c.cursorColumn));
    for (const auto& [row, text] : c.rowsAfter) EXPECT_EQ(screen().RowText(row), text) << row;
  }
}

TEST_F(ConsoleTest, EveryByteButTheFourControlsIsOneCell) {
  Start();
  std::string text;
  for (int byte = 0; byte < 256; ++byte) {
    // Leaves 252 bytes, which fill three rows of 80 and 12 cells of a fourth.
    if (byte != 7 && byte != 8 && byte != 10 && byte != 13) text.push_back(static_cast<char>(byte));
  }
  Show(text);
  for (std::size_t i = 0; i < text.size(); ++i) {
    const int row = static_cast<int>(i) / 80, column = static_cast<int>(i) % 80;
    // The cast keeps bytes from 0x80 up from turning negative where char is signed.
    EXPECT_EQ(screen().CharAt(row, column), static_cast<std::uint8_t>(text[i])) << i;
  }
  EXPECT_EQ(screen().CountCalls("VioWrtCharStrAtt"), 4);  // 80 + 80 + 80 + 12
  EXPECT_EQ(screen().AlarmCount(), 0);
}

// A name is data: while controls show as glyphs, BEL, BS, LF and CR are cells like any other
// byte, and nothing moves or rings; afterwards they act again.
TEST_F(ConsoleTest, WhileAskedForControlsAreCellsToo) {
  Start(3, 0);
  DisplayControlsAsGlyphs(true);
  // Nine bytes, four of them controls. As glyphs they fill nine cells in a single run, so the
  // cursor stops at column 9 of the same row.
  const std::string name = "a\rb\nc\ad\be";
  Show(name);
  EXPECT_EQ(screen().RowText(3), name);
  EXPECT_EQ(screen().CursorRow(), 3);
  EXPECT_EQ(screen().CursorColumn(), 9);
  EXPECT_EQ(screen().AlarmCount(), 0);
  EXPECT_EQ(screen().CountCalls("VioWrtCharStrAtt"), 1);
  DisplayControlsAsGlyphs(false);
  Show("\r\n\a");
  EXPECT_EQ(screen().CursorRow(), 4);
  EXPECT_EQ(screen().CursorColumn(), 0);
  EXPECT_EQ(screen().AlarmCount(), 1);
}

TEST_F(ConsoleTest, ClearAndScrollBlankInTheCurrentAttribute) {
  // The whole screen is grey on blue, so the capture takes 0x17 from the cell under the cursor,
  // and colour 14 turns it into 0x1E.
  UseScreen(80, 25, kGreyOnBlue);
  Start(10, 10);
  SetForegroundColour(14);
  // A cell with other contents and other colours, to show that clearing replaces both.
  screen().SetCell(5, 5, 'x', 0x07);
  ClearWindow();
  // The window is cleared by scrolling it up by its full height, 24 - 0 + 1 = 25 lines, with
  // blanks in the current attribute coming in.
  EXPECT_EQ(screen().Calls(),
            (std::vector<std::string>{"BeginUpdate", "VioScrollUp 0 0 24 79 25 0x1E",
                                      "VioSetCurPos 0 0"}));
  for (int row = 0; row < 25; ++row) {
    for (int column = 0; column < 80; ++column) {
      ASSERT_EQ(screen().CharAt(row, column), ' ');
      ASSERT_EQ(screen().AttributeAt(row, column), 0x1E);
    }
  }
  // Puts the cursor on the bottom row, so that the LF after "last" scrolls: the text moves up to
  // row 23, and row 24 comes in blank in the current attribute.
  MoveCursor(1, 25);
  Show("last\r\n");
  EXPECT_EQ(screen().RowText(23), "last");
  EXPECT_EQ(screen().AttributeAt(24, 0), 0x1E);
  EXPECT_EQ(screen().AttributeAt(24, 79), 0x1E);
}

TEST_F(ConsoleTest, MoveCursorIgnoresPositionsOutsideTheWindow) {
  struct Case {
    std::uint8_t column, row;
    int cursorRow, cursorColumn;
  };
  // The arguments are 1-based with the column first, the expected cursor 0-based with the row
  // first: {10, 4} ends at row 3, column 9. A zero is ignored, and so is column 81, which would be
  // screen column 80 when the right edge is 79.
  const Case cases[] = {{0, 5, 2, 2},     {5, 0, 2, 2},     {81, 1, 2, 2}, {1, 26, 2, 2},
                        {255, 255, 2, 2}, {80, 25, 24, 79}, {1, 1, 0, 0},  {10, 4, 3, 9}};
  for (const Case& c : cases) {
    // Starts each case at row 2, column 2, so that an ignored move shows as an unchanged position.
    Start(2, 2);
    MoveCursor(c.column, c.row);
    EXPECT_EQ(screen().CursorRow(), c.cursorRow) << int{c.column} << "," << int{c.row};
    EXPECT_EQ(screen().CursorColumn(), c.cursorColumn) << int{c.column} << "," << int{c.row};
    EXPECT_EQ(CursorColumn(), c.cursorColumn + 1);
    EXPECT_EQ(CursorRow(), c.cursorRow + 1);
  }
}

TEST_F(ConsoleTest, WriteStatementsKeepTheirColoursAndSplittingChangesNothing) {
  Start();
  const std::string text(200, 'k');
  SetForegroundColour(12);
  // The first 128 bytes fill the buffer and ConsoleTransfer puts them on the screen at once, in
  // colour 12: all of row 0 and columns 0 to 47 of row 1. The other 72 wait in the buffer.
  WriteTextItem(StandardOutput, text, 0);
  SetForegroundColour(10);  // between the pieces of one statement: the rest turns green
  // Shows the 72 waiting bytes in colour 10: 32 cells from column 48 of row 1, then 40 on row 2.
  // It also sets the cursor behind them, where "next" goes on.
  EndWrite(StandardOutput);
  WriteTextItem(StandardOutput, "next", 0);
  EndWriteLine(StandardOutput);
  EXPECT_EQ(screen().RowText(0), std::string(80, 'k'));
  EXPECT_EQ(screen().RowText(2), std::string(40, 'k') + "next");
  EXPECT_EQ(screen().AttributeAt(0, 0), 12);
  EXPECT_EQ(screen().AttributeAt(1, 47), 12);  // the first 128 bytes left when the buffer filled
  EXPECT_EQ(screen().AttributeAt(1, 48), 10);
  EXPECT_EQ(screen().AttributeAt(2, 40), 10);
  EXPECT_EQ(screen().CursorRow(), 3);
  EXPECT_EQ(IoResult, 0);
}

TEST_F(ConsoleTest, AStatementWithNothingToShowLeavesTheScreenAlone) {
  Start();
  WriteTextItem(StandardOutput, "", 0);
  // With no bytes and no open update, ConsoleWrite returns before it touches the screen. The
  // closes below find no open update either, so they do not even set the cursor.
  EndWrite(StandardOutput);
  CloseFile(StandardOutput);
  CloseFile(StandardInput);
  EXPECT_EQ(screen().Calls(), std::vector<std::string>{});
  EXPECT_EQ(IoResult, 0);
}

}  // namespace
}  // namespace qort
