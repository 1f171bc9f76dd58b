#include "platform/posix/terminal_encoder.h"

#include <gtest/gtest.h>

#include <string>

namespace qort {
namespace {

TEST(TerminalEncoderTest, AttributesStateBothColoursInFull) {
  struct Case {
    TextAttribute attribute;
    const char* bytes;
  };
  const Case cases[] = {
      {0x07, "\x1b[0;39;49m"},    // light grey on black: the terminal's own colours
      {0x00, "\x1b[0;30;49m"},    // black on black
      {0x0C, "\x1b[0;91;49m"},    // light red: bright, red and blue swapped
      {0x01, "\x1b[0;34;49m"},    // blue
      {0x0E, "\x1b[0;93;49m"},    // yellow
      {0x08, "\x1b[0;90;49m"},    // dark grey
      {0x1F, "\x1b[0;97;44m"},    // white on blue
      {0x47, "\x1b[0;39;41m"},    // light grey on red
      {0x70, "\x1b[0;30;47m"},    // black on light grey
      {0x8B, "\x1b[0;96;49;5m"},  // blinking light cyan
      {0xFF, "\x1b[0;97;47;5m"},  // every bit
  };
  for (const Case& c : cases) {
    EXPECT_EQ(EncodeAttribute(c.attribute).View(), c.bytes) << int{c.attribute};
  }
}

TEST(TerminalEncoderTest, MovesAndScrollRegionsCountFromOne) {
  EXPECT_EQ(EncodeCursorMove(0, 0).View(), "\x1b[1;1H");
  EXPECT_EQ(EncodeCursorMove(24, 79).View(), "\x1b[25;80H");
  EXPECT_EQ(EncodeCursorMove(65535, 65535).View(), "\x1b[65536;65536H");
  EXPECT_EQ(EncodeScrollRegion(256).View(), "\x1b[1;256r");
  EXPECT_EQ(EncodeWholeScrollRegion(), "\x1b[r");
}

TEST(TerminalEncoderTest, RelativeMovesCountFromTheTerminalsOwnCursor) {
  EXPECT_EQ(EncodeCursorUp(1).View(), "\x1b[1A");
  EXPECT_EQ(EncodeCursorUp(0).View(), "");  // not "ESC [ 0 A", which moves one line
  EXPECT_EQ(EncodeCursorDown(12).View(), "\x1b[12B");
  EXPECT_EQ(EncodeCursorDown(0).View(), "");
  EXPECT_EQ(EncodeCursorToColumn(0).View(), "\x1b[1G");
  EXPECT_EQ(EncodeCursorToColumn(255).View(), "\x1b[256G");
}

TEST(TerminalEncoderTest, FixedSequences) {
  struct Case {
    std::string_view bytes;
    std::string_view expected;
  };
  const Case cases[] = {
      {EncodeErase(TerminalErase::kScreen), "\x1b[2J"},
      {EncodeErase(TerminalErase::kLine), "\x1b[2K"},
      {EncodeLineFeed(), "\n"},
      {EncodeSaveCursor(), "\0337"},
      {EncodeRestoreCursor(), "\0338"},
      {EncodeBell(), "\a"},
      {EncodeDefaultColours(), "\x1b[0m"},
      {EncodeCarriageReturn(), "\r"},
      {EncodeLineEnd(), "\r\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.bytes, c.expected);
}

}  // namespace
}  // namespace qort
