#include "platform/posix/terminal_video.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/console.h"
#include "platform/memory/doscalls.h"
#include "tests/support/runtime_reset.h"

namespace qort {
namespace {

// A terminal that records every write and answers the cursor query as told.
class RecordingTerminal final : public TerminalConnection {
 public:
  bool present = true;
  std::uint16_t columns = 80, rows = 25;
  bool answers = true;  // false: no reply, as in the background
  std::uint16_t cursorRow = 4, cursorColumn = 9;
  int queries = 0;
  std::vector<std::string> writes;

  bool Present() override { return present; }
  bool WindowSize(std::uint16_t* c, std::uint16_t* r) override {
    *c = columns;
    *r = rows;
    return present;
  }
  bool Write(const char* bytes, std::size_t count) override {
    writes.emplace_back(bytes, count);
    return present;
  }
  bool QueryCursor(std::uint16_t* row, std::uint16_t* column) override {
    ++queries;
    *row = cursorRow;
    *column = cursorColumn;
    return answers;
  }
};

class TerminalVideoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InstallControlProgram(&system_);
    InstallVideoSubsystem(&video_);
    ResetRuntimeForTests();
    ConsoleStartup();
    CaptureConsoleScreen();
  }
  void TearDown() override { InstallVideoSubsystem(nullptr); }
  void Line(std::string_view text) {
    WriteTextItem(StandardOutput, text, 0);
    EndWriteLine(StandardOutput);
  }

  MemoryControlProgram system_;
  RecordingTerminal terminal_;
  TerminalVideo video_{terminal_};
};

TEST_F(TerminalVideoTest, StartupAndARunThatShowsNothingCauseNoTraffic) {
  WriteTextItem(StandardOutput, "", 0);
  EndWrite(StandardOutput);
  CloseFile(StandardOutput);
  EXPECT_EQ(ScreenColumns, 80);
  EXPECT_EQ(ScreenRows, 25);
  EXPECT_EQ(CurrentAttribute, kLightGrey);  // a terminal cannot report the cell
  EXPECT_EQ(terminal_.queries, 0);
  EXPECT_EQ(terminal_.writes, std::vector<std::string>{});
}

TEST_F(TerminalVideoTest, AWriteStatementIsOneWriteAfterOneQuery) {
  SetForegroundColour(12);
  Line("Hello");
  EXPECT_EQ(terminal_.queries, 1);
  EXPECT_EQ(terminal_.writes, std::vector<std::string>{"\x1b[5;10H\x1b[0;91;49mHello\x1b[6;1H"});
  SetForegroundColour(7);
  Line("x\ay");
  EXPECT_EQ(terminal_.queries, 1);  // tracked from now on
  ASSERT_EQ(terminal_.writes.size(), 2u);
  // The cursor already stands where the text begins: only the new colour is stated.
  EXPECT_EQ(terminal_.writes[1], "\a\x1b[0;39;49mxy\x1b[7;1H");
}

TEST_F(TerminalVideoTest, AttributesStateTheWholeColourEveryRun) {
  struct Case {
    std::uint8_t attribute;
    const char* sgr;
  };
  const Case cases[] = {
      {0x07, "0;39;49"},   {0x00, "0;30;49"},   {0x01, "0;34;49"}, {0x04, "0;31;49"},
      {0x06, "0;33;49"},   {0x0C, "0;91;49"},   {0x09, "0;94;49"}, {0x08, "0;90;49"},
      {0x1E, "0;93;44"},   {0x40, "0;30;41"},   {0x70, "0;30;47"}, {0x8C, "0;91;49;5"},
      {0x9C, "0;91;44;5"}, {0xF7, "0;39;47;5"},
  };
  for (const Case& c : cases) {
    terminal_.writes.clear();
    video_.VioWrtCharStrAtt("a", 1, 0, 0, &c.attribute, kVideoHandle);
    ASSERT_EQ(terminal_.writes.size(), 1u);
    // Outside an update the terminal's cursor is put back where it was.
    EXPECT_EQ(terminal_.writes[0], std::string("\x1b"
                                               "7\x1b[1;1H\x1b[") +
                                       c.sgr +
                                       "ma\x1b"
                                       "8")
        << int{c.attribute};
  }
}

TEST_F(TerminalVideoTest, BytesBecomeGlyphsAndNeverControls) {
  Line(std::string("\x01\x1b\x7f\x9b\xff", 5));
  ASSERT_EQ(terminal_.writes.size(), 1u);
  EXPECT_EQ(terminal_.writes[0], "\x1b[5;10H\x1b[0;39;49m\u263A\u2190\u2302\u00A2\u00A0\x1b[6;1H");
}

TEST_F(TerminalVideoTest, ScrollAndClearBlankInTheFillAttributeWithinTheOneWrite) {
  terminal_.cursorRow = 24;
  terminal_.cursorColumn = 0;
  CurrentAttribute = 0x1E;
  Line("end");
  ASSERT_EQ(terminal_.writes.size(), 1u);
  // The run, then the scroll: bottom row, line feed, the new line erased; the fill attribute
  // is already in force, and the cursor already where it is set at the end.
  EXPECT_EQ(terminal_.writes[0],
            "\x1b[25;1H\x1b[0;93;44mend"
            "\x1b[25;1H\n\x1b[2K");
  terminal_.writes.clear();
  CurrentAttribute = 0x17;
  ClearWindow();
  EXPECT_EQ(terminal_.writes, std::vector<std::string>{"\x1b[0;39;44m\x1b[2J\x1b[1;1H"});
}

TEST_F(TerminalVideoTest, WithoutAReplyTextGoesToColumnOneOfTheBottomRow) {
  terminal_.answers = false;
  Line("bg");
  EXPECT_EQ(terminal_.queries, 1);
  ASSERT_EQ(terminal_.writes.size(), 1u);
  EXPECT_EQ(terminal_.writes[0].substr(0, 7), "\x1b[25;1H");
}

TEST_F(TerminalVideoTest, ClearNeedsNoQuery) {
  ClearWindow();
  Line("top");
  EXPECT_EQ(terminal_.queries, 0);
  ASSERT_EQ(terminal_.writes.size(), 2u);
  // The clear left the cursor and the attribute as the text needs them.
  EXPECT_EQ(terminal_.writes[1], "top\x1b[2;1H");
}

TEST(TerminalVideoLargeTerminalTest, TheWindowIsAtMost256By256AndScrollsAlone) {
  MemoryControlProgram system;
  RecordingTerminal terminal;
  terminal.columns = 300;
  terminal.rows = 280;
  terminal.cursorRow = 255;
  terminal.cursorColumn = 250;
  TerminalVideo video(terminal);
  InstallControlProgram(&system);
  InstallVideoSubsystem(&video);
  ResetRuntimeForTests();
  ConsoleStartup();
  CaptureConsoleScreen();
  EXPECT_EQ(ScreenColumns, 256);
  EXPECT_EQ(ScreenRows, 256);
  EXPECT_EQ(WindowRight, 255);
  EXPECT_EQ(WindowBottom, 255);
  WriteTextItem(StandardOutput, "abcdefg", 0);
  EndWrite(StandardOutput);
  ASSERT_EQ(terminal.writes.size(), 1u);
  // Wrapped after column 256 and scrolled within the upper 256 rows only.
  EXPECT_EQ(terminal.writes[0],
            "\x1b[256;251H\x1b[0;39;49mabcdef"
            "\x1b[1;256r\x1b[256;1H\n\x1b[r\x1b[256;1H\x1b[2K"
            "g");
  InstallVideoSubsystem(nullptr);
}

TEST(TerminalVideoWithoutTerminalTest, EveryCallFailsAndNothingIsWritten) {
  RecordingTerminal terminal;
  terminal.present = false;
  TerminalVideo video(terminal);
  VIOMODEINFO mode{};
  std::uint16_t row = 0, column = 0;
  const std::uint8_t cell[2] = {' ', 7};
  EXPECT_NE(video.VioGetMode(&mode, kVideoHandle), NO_ERROR);
  video.BeginUpdate();
  EXPECT_NE(video.VioGetCurPos(&row, &column, kVideoHandle), NO_ERROR);
  EXPECT_NE(video.VioWrtCharStrAtt("a", 1, 0, 0, &cell[1], kVideoHandle), NO_ERROR);
  EXPECT_NE(video.VioScrollUp(0, 0, 24, 79, 1, cell, kVideoHandle), NO_ERROR);
  EXPECT_NE(video.VioSetCurPos(0, 0, kVideoHandle), NO_ERROR);
  EXPECT_FALSE(video.WinAlarm(HWND_DESKTOP, WA_ERROR));
  EXPECT_EQ(terminal.queries, 0);
  EXPECT_EQ(terminal.writes, std::vector<std::string>{});
}

}  // namespace
}  // namespace qort
