#include "platform/plain_text_video.h"

#include "platform/posix/descriptor_output.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "console/console.h"
#include "tests/support/memory_control_program.h"
#include "tests/support/runtime_reset.h"

namespace qort {
namespace {

// Records every write.
class RecordingOutput final : public TextOutput {
 public:
  std::vector<std::string> writes;

  bool Write(const char* bytes, std::size_t count) override {
    writes.emplace_back(bytes, count);
    return true;
  }

  std::string All() const {
    std::string all;
    for (const std::string& write : writes) all += write;
    return all;
  }
};

class PlainTextVideoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InstallControlProgram(&system_);
    ResetRuntimeForTests();
    StartOn(video_);
  }
  void TearDown() override { InstallVideoSubsystem(nullptr); }
  // The console started on `video`, with nothing shown yet.
  static void StartOn(PlainTextVideo& video) {
    InstallVideoSubsystem(&video);
    ConsoleStartup();
    CaptureConsoleScreen();
  }
  // One write statement, with or without a line end.
  void Write(std::string_view text) {
    WriteTextItem(StandardOutput, text, 0);
    EndWrite(StandardOutput);
  }
  void Line(std::string_view text) {
    WriteTextItem(StandardOutput, text, 0);
    EndWriteLine(StandardOutput);
  }
  // What the output holds once the program has ended.
  std::string AtTheEnd() {
    video_.FinishLine();
    return output_.All();
  }

  MemoryControlProgram system_;
  RecordingOutput output_;
  PlainTextVideo video_{output_};
};

TEST_F(PlainTextVideoTest, StartupShowsNothingAndLeavesLightGrey) {
  EXPECT_EQ(CurrentAttribute, kLightGrey);
  EXPECT_EQ(ScreenColumns, PlainTextVideo::kColumns);
  Write("");
  EXPECT_EQ(AtTheEnd(), "");
}

// The message shapes the tool uses: a line end first, coloured stretches in one line, an
// empty line, a last line with or without its line end. Colours leave no trace, each
// statement leaves in one write, its line end with it, and the empty lines that only space a
// report below the screen's text are left out: each line of text once, for a log.
TEST_F(PlainTextVideoTest, StatementsBecomeLinesWithoutColours) {
  Line("");
  SetForegroundColour(12);
  Write("QORT: There was an error trying to create ");
  SetForegroundColour(15);
  Write("no/such/flag");
  SetForegroundColour(12);
  Line("!");
  Line("");
  SetForegroundColour(11);
  Write("The error reported was: ");
  SetForegroundColour(15);
  Write("2");
  SetForegroundColour(12);
  Write(".");
  SetForegroundColour(7);
  EXPECT_EQ(output_.writes,
            (std::vector<std::string>{"QORT: There was an error trying to create ", "no/such/flag",
                                      "!\n", "The error reported was: ", "2", "."}));
  // The report ends inside its line: the end of the program ends the line.
  EXPECT_EQ(AtTheEnd(),
            "QORT: There was an error trying to create no/such/flag!\n"
            "The error reported was: 2.\n");
  video_.FinishLine();
  EXPECT_EQ(output_.All().back(), '\n');
  EXPECT_NE(output_.All().substr(output_.All().size() - 2), "\n\n") << "one line end only";
}

// A line the console wraps at the window's right edge is still one line; a line end right
// at the edge is one line end, not the wrap and another. On a page (after a clear) an empty
// line stays.
TEST_F(PlainTextVideoTest, WrappedLinesStayOneLine) {
  const std::string longName(300, 'n');
  const std::string edge(PlainTextVideo::kColumns, 'e');
  struct Case {
    bool page;                       // the screen cleared first
    std::vector<std::string> lines;  // each written with a line end
    std::string last;                // written without one
    std::string expected;
  };
  const Case cases[] = {
      {false, {"QORT: " + longName + "!"}, "x", "QORT: " + longName + "!\nx\n"},
      {false, {edge}, "x", edge + "\nx\n"},
      {false, {edge, ""}, "", edge + "\n"},
      {true, {edge, ""}, "", edge + "\n\n"},
      {false, {}, edge, edge + "\n"},
      {false, {}, longName + longName, longName + longName + "\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected.substr(0, 10));
    RecordingOutput output;
    PlainTextVideo video(output);
    StartOn(video);
    if (c.page) ClearWindow();
    for (const std::string& line : c.lines) Line(line);
    Write(c.last);
    video.FinishLine();
    EXPECT_EQ(output.All(), c.expected);
  }
}

// More lines than the window holds: the scrolled window loses none of them and adds none.
TEST_F(PlainTextVideoTest, ScrollingLosesAndAddsNoLine) {
  std::string expected;
  for (int line = 0; line < 3 * PlainTextVideo::kRows; ++line) {
    Line("line " + std::to_string(line));
    expected += "line " + std::to_string(line) + "\n";
  }
  EXPECT_EQ(AtTheEnd(), expected);
}

// A cleared screen (the help page) starts on a line of its own, and as a page keeps its
// paragraph breaks; below the screen's text (the usage reminder) an empty line is left out.
TEST_F(PlainTextVideoTest, AClearStartsANewLineAndAPageKeepsItsEmptyLines) {
  Line("");
  Line("usage");
  Line("");
  Write("before");
  ClearWindow();
  Line("top");
  Line("");
  Line("");
  ClearWindow();
  Write("again");
  EXPECT_EQ(AtTheEnd(), "usage\nbefore\ntop\n\n\nagain\n");
}

// The characters the terminal shows: no byte of a text goes out as a control (control
// codes, invalid UTF-8 and characters that reorder text as their code page 437 glyphs), and
// a name in UTF-8 as it is written, without the blanks that keep a screen's cells in place.
TEST_F(PlainTextVideoTest, NamesGoOutAsTheTerminalShowsThem) {
  struct Case {
    std::string text;
    std::string expected;
  };
  const Case cases[] = {
      {"\x1b[2J\x01\x7f", "\u2190[2J\u263a\u2302"},
      {"\xc3\xa9t\xc3\xa9.flg", "\u00e9t\u00e9.flg"},
      {"\xe9\xff", "\u0398\u00a0"},
      {"a\xe2\x80\xae"
       "b",
       "a\u0393\u00c7\u00abb"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    RecordingOutput output;
    PlainTextVideo video(output);
    StartOn(video);
    Write(c.text);
    video.FinishLine();
    EXPECT_EQ(output.All(), c.expected + "\n");
  }
}

// A character whose bytes two records of 128 bytes share, or that the console moves to the
// next row because the row's last cell cannot hold its two cells, is still that character on
// the same line.
TEST_F(PlainTextVideoTest, CharactersAcrossARecordOrTheRowsEdgeStayWholeOnOneLine) {
  const std::string euro = "\xe2\x82\xac";
  const std::string wide = "\xe6\x97\xa5";
  const std::string name = std::string(127, 'a') + euro +
                           std::string(PlainTextVideo::kColumns - 128 - 1, 'b') + wide + "!";
  Write(name);
  EXPECT_EQ(AtTheEnd(), name + "\n");
}

// Standard error closed, or a pipe whose reader went away: the text is lost quietly and
// the program lives on (no SIGPIPE).
TEST(DescriptorOutputTest, AWriteThatCannotBeDoneFailsQuietly) {
  int pipeEnds[2];
  ASSERT_EQ(pipe(pipeEnds), 0);
  close(pipeEnds[0]);
  DescriptorOutput brokenPipe(pipeEnds[1]);
  EXPECT_FALSE(brokenPipe.Write("text", 4));
  close(pipeEnds[1]);
  DescriptorOutput closed(pipeEnds[1]);
  EXPECT_FALSE(closed.Write("text", 4));
}

TEST(DescriptorOutputTest, WritesEveryByte) {
  int pipeEnds[2];
  ASSERT_EQ(pipe(pipeEnds), 0);
  DescriptorOutput output(pipeEnds[1]);
  EXPECT_TRUE(output.Write("one\ntwo", 7));
  close(pipeEnds[1]);
  char received[16] = {};
  EXPECT_EQ(read(pipeEnds[0], received, sizeof received), 7);
  close(pipeEnds[0]);
  EXPECT_EQ(std::string(received), "one\ntwo");
}

}  // namespace
}  // namespace qort
