#include "platform/posix/terminal_video.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/console.h"
#include "platform/posix/terminal_encoder.h"
#include "tests/support/memory_control_program.h"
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

TEST_F(TerminalVideoTest, TextAtTheCursorIsOneWriteAfterOneQuery) {
  SetForegroundColour(12);
  Line("Hello");
  EXPECT_EQ(terminal_.queries, 1);
  // The terminal's cursor stands where the text begins; the update ends in the terminal's
  // own colours.
  EXPECT_EQ(terminal_.writes, std::vector<std::string>{"\x1b[0;31mHello\x1b[6;1H\x1b[0m"});
  SetForegroundColour(7);
  Line("x\ay");
  EXPECT_EQ(terminal_.queries, 1);  // tracked from now on
  ASSERT_EQ(terminal_.writes.size(), 2u);
  // The cursor already stands where the text begins, in the colours it needs.
  EXPECT_EQ(terminal_.writes[1], "\axy\x1b[7;1H");
}

TEST_F(TerminalVideoTest, ScreensThatStartALineNeverAskAndMoveFromTheTerminalsOwnCursor) {
  // A line end, text, a move back up over it: relative to wherever the terminal's cursor is.
  SetForegroundColour(12);
  Line("");
  WriteTextItem(StandardOutput, "ab", 0);
  EndWrite(StandardOutput);
  MoveCursor(1, 24);
  ClearWindow();
  EXPECT_EQ(terminal_.queries, 0);
  EXPECT_EQ(terminal_.writes,
            (std::vector<std::string>{
                "\x1b[0;31m\r\n\x1b[0m",  // the fill attribute for the line end, then back
                "\x1b[31mab\x1b[0m",      // from the colours in force
                "\x1b[1A\r",
                // A clear makes every row known: the cursor goes home by its coordinates.
                "\x1b[31m\x1b[2J\x1b[1;1H\x1b[0m",
            }));
}

TEST_F(TerminalVideoTest, AttributesStateTheWholeColourEveryRun) {
  struct Case {
    std::uint8_t attribute;
    const char* sgr;
  };
  const Case cases[] = {
      {0x07, "0"},    {0x00, "0"},      {0x01, "0;34"},      {0x04, "0;31"},    {0x06, "0;33"},
      {0x0C, "0;31"}, {0x09, "0;34"},   {0x08, "0"},         {0x1E, "0;33;44"}, {0x40, "0;41"},
      {0x70, "0;47"}, {0x8C, "0;31;5"}, {0x9C, "0;31;44;5"}, {0xF7, "0;47;5"},  {0x0F, "0;1"},
  };
  for (const Case& c : cases) {
    terminal_.writes.clear();
    video_.VioWrtCharStrAtt("a", 1, 0, 0, &c.attribute, kVideoHandle);
    ASSERT_EQ(terminal_.writes.size(), 1u);
    // Outside an update the terminal's cursor is put back where it was.
    EXPECT_EQ(terminal_.writes[0], std::string("\0337\x1b[1;1H\x1b[") + c.sgr + "ma\0338")
        << int{c.attribute};
  }
}

TEST_F(TerminalVideoTest, BytesBecomeGlyphsAndNeverControls) {
  Line(std::string("\x01\x1b\x7f\x9b\xff", 5));
  ASSERT_EQ(terminal_.writes.size(), 1u);
  EXPECT_EQ(terminal_.writes[0], "\x1b[0m\u263A\u2190\u2302\u00A2\u00A0\x1b[6;1H");
}

TEST_F(TerminalVideoTest, Utf8OfPrintableCharactersShowsAsItselfContiguous) {
  struct Case {
    std::string text;
    std::string shown;
  };
  const Case cases[] = {
      {"\xc3\xa9t\xc3\xa9", "\u00e9t\u00e9"},    // no blank inside the name
      {"\xe6\x97\xa5", "\u65e5"},                // a character of two cells
      {"\xd0\x96\xe2\x82\xac", "\u0416\u20ac"},  // Cyrillic, the euro sign
      // Bidirectional override and isolate, zero-width space and joiner, byte order mark:
      // their bytes keep their glyphs.
      {"\xe2\x80\xae", "\u0393\u00c7\u00ab"},
      {"\xe2\x81\xa6", "\u0393\u00fc\u00aa"},
      {"\xe2\x80\x8b\xe2\x80\x8d", "\u0393\u00c7\u00ef\u0393\u00c7\u00ec"},
      {"\xef\xbb\xbf", "\u2229\u2557\u2510"},
      // A C1 control, an overlong form, an encoded surrogate, a sequence cut short.
      {"\xc2\x9b", "\u252c\u00a2"},
      {"\xc0\xaf", "\u2514\u00bb"},
      {"\xed\xa0\x80", "\u03c6\u00e1\u00c7"},
      {"\xc3", "\u251c"},
  };
  for (const Case& c : cases) {
    terminal_.writes.clear();
    const std::uint8_t grey = kLightGrey;
    video_.VioWrtCharStrAtt(c.text.data(), static_cast<std::uint16_t>(c.text.size()), 0, 0, &grey,
                            kVideoHandle);
    ASSERT_EQ(terminal_.writes.size(), 1u);
    EXPECT_EQ(terminal_.writes[0], "\0337\x1b[1;1H\x1b[0m" + c.shown + "\0338") << c.text;
  }
}

// The console counts a character as the cells it takes: what follows a name follows it
// directly, a character whose bytes two records of 128 bytes share is still that character,
// one of two cells that the row's last cell cannot hold begins the next row, and the write
// statement leaves in one write whatever its length.
TEST_F(TerminalVideoTest, CharactersKeepTheirCellsAcrossRecordsAndRowsInOneWrite) {
  ClearWindow();
  terminal_.writes.clear();
  const std::string euro = "\xe2\x82\xac";
  const std::string wide = "\xe6\x97\xa5";
  // The euro sign's bytes are the 128th to 130th; the wide character would start in column 80.
  const std::string name = std::string(127, 'a') + euro + std::string(31, 'b') + wide + "!";
  WriteTextItem(StandardOutput, name, 0);
  EndWrite(StandardOutput);
  ASSERT_EQ(terminal_.writes.size(), 1u);
  EXPECT_EQ(terminal_.writes[0], std::string(80, 'a') + "\x1b[2;1H" + std::string(47, 'a') + euro +
                                     std::string(31, 'b') + "\x1b[3;1H" + wide + "!");
  EXPECT_EQ(terminal_.queries, 0);
}

// A mark of no cells goes with the character before it; at the start of a row, where it has
// none, its bytes show as glyphs. A name of marks leaves what follows it where it was.
TEST_F(TerminalVideoTest, MarksTakeNoCellAndNeverStartARow) {
  ClearWindow();
  terminal_.writes.clear();
  const std::string acute = "\xcc\x81";
  std::string marks;
  for (int i = 0; i < 45; ++i) marks += "\xe3\x82\x99";
  const std::string text = "e" + acute + std::string(79, 'b') + acute + "!" + marks + "?";
  WriteTextItem(StandardOutput, text, 0);
  EndWrite(StandardOutput);
  ASSERT_EQ(terminal_.writes.size(), 1u);
  EXPECT_EQ(terminal_.writes[0],
            "e" + acute + std::string(79, 'b') + "\x1b[2;1H\u2560\u00fc!" + marks + "?");
  EXPECT_EQ(CursorColumn(), 5);  // 1-based: behind two glyphs, "!" and "?"
}

TEST_F(TerminalVideoTest, ScrollAndClearBlankInTheFillAttributeWithinTheOneWrite) {
  terminal_.cursorRow = 24;
  terminal_.cursorColumn = 0;
  CurrentAttribute = 0x1E;
  Line("end");
  ASSERT_EQ(terminal_.writes.size(), 1u);
  // The run, then the scroll: to the start of the bottom row, line feed, the new line erased;
  // the fill attribute is already in force, and the cursor already where it is set at the
  // end.
  EXPECT_EQ(terminal_.writes[0], "\x1b[0;33;44mend\r\n\x1b[2K\x1b[0m");
  terminal_.writes.clear();
  CurrentAttribute = 0x17;
  ClearWindow();
  EXPECT_EQ(terminal_.writes, std::vector<std::string>{"\x1b[44m\x1b[2J\x1b[1;1H\x1b[0m"});
}

TEST_F(TerminalVideoTest, WithoutAReplyTextStartsAtColumnOneOfTheTerminalsOwnLine) {
  terminal_.answers = false;
  Line("bg");
  EXPECT_EQ(terminal_.queries, 1);
  EXPECT_EQ(terminal_.writes, std::vector<std::string>{"\r\x1b[0mbg\r\n"});
}

TEST_F(TerminalVideoTest, TheEndOfTheProgramLeavesTheTerminalAtTheStartOfALine) {
  struct Case {
    std::string text;  // the last write statement
    bool lineEnd;
    const char* end;  // what the end of the program sends
  };
  const Case cases[] = {
      {"", true, ""},  // the screen ended with a line end
      {"21.", false, "\r\n"},
      {std::string(80, 'x'), false, ""},  // the full row wrapped at once
  };
  for (const Case& c : cases) {
    TerminalVideo video(terminal_);
    InstallVideoSubsystem(&video);
    ConsoleStartup();
    SetForegroundColour(12);
    Line("");
    WriteTextItem(StandardOutput, c.text, 0);
    if (c.lineEnd) {
      EndWriteLine(StandardOutput);
    } else {
      EndWrite(StandardOutput);
    }
    terminal_.writes.clear();
    video.EndOfProgram();
    EXPECT_EQ(terminal_.writes,
              c.end[0] == '\0' ? std::vector<std::string>{} : std::vector<std::string>{c.end})
        << c.text;
  }
  // Nothing shown, nothing sent; an update cut short is dropped.
  TerminalVideo quiet(terminal_);
  terminal_.writes.clear();
  quiet.BeginUpdate(UpdateStart::kAtLineStart);
  const std::uint8_t red = 12;
  quiet.VioWrtCharStrAtt("cut", 3, 0, 0, &red, kVideoHandle);
  quiet.EndOfProgram();
  EXPECT_EQ(terminal_.writes, std::vector<std::string>{});
  // An update longer than the buffer, in white, cut short after light grey was buffered:
  // the terminal is still in bold white, so the end resets it.
  TerminalVideo cut(terminal_);
  cut.BeginUpdate(UpdateStart::kAtLineStart);
  const std::uint8_t white = colour::kWhite;
  const std::string text(200, 'w');
  while (terminal_.writes.empty()) {
    cut.VioWrtCharStrAtt(text.data(), static_cast<std::uint16_t>(text.size()), 0, 0, &white,
                         kVideoHandle);
  }
  const std::uint8_t grey = kLightGrey;
  cut.VioWrtCharStrAtt("g", 1, 0, 0, &grey, kVideoHandle);
  terminal_.writes.clear();
  cut.EndOfProgram();
  ASSERT_EQ(terminal_.writes.size(), 1u);
  EXPECT_TRUE(terminal_.writes[0].starts_with("\x1b[0m")) << terminal_.writes[0];
}

// An update cut short by the end of the program, after part of it left because it filled the
// output: the colours it set may be in force, so the end sends the terminal's own, and a line
// end, as the column is not known. So too when the dropped part had gone back to light grey
// (the part that left is still red), or had ended a line (the cursor is still inside one).
TEST(TerminalVideoCutShortTest, TheEndSendsTheDefaultColoursAfterAnUpdateThatPartlyLeft) {
  constexpr std::uint16_t kLargest = 256;
  constexpr std::size_t kRedText = 18000;  // more than the output holds
  enum class Then { kNothing, kGreyText, kScroll };
  for (const Then then : {Then::kNothing, Then::kGreyText, Then::kScroll}) {
    SCOPED_TRACE(static_cast<int>(then));
    RecordingTerminal terminal;
    terminal.columns = terminal.rows = kLargest;
    TerminalVideo video(terminal);
    video.BeginUpdate(UpdateStart::kAtLineStart);
    const std::uint8_t red = 12, grey = 7;
    const std::uint8_t blank[2] = {' ', grey};
    const std::string text(kRedText, 'r');
    video.VioWrtCharStrAtt(text.data(), static_cast<std::uint16_t>(text.size()), 0, 0, &red,
                           kVideoHandle);
    if (then == Then::kGreyText) video.VioWrtCharStrAtt("g", 1, 100, 0, &grey, kVideoHandle);
    if (then == Then::kScroll)
      video.VioScrollUp(0, 0, kLargest - 1, kLargest - 1, 1, blank, kVideoHandle);
    ASSERT_EQ(terminal.writes.size(), 1u) << "part of the update left";
    video.EndOfProgram();
    ASSERT_EQ(terminal.writes.size(), 2u);
    EXPECT_EQ(terminal.writes[1],
              std::string(EncodeAttribute(kLightGrey).View()) + std::string(EncodeLineEnd()));
  }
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
            "\x1b[0mabcdef"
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
  video.BeginUpdate(UpdateStart::kAtCursor);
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
