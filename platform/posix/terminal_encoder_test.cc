#include "platform/posix/terminal_encoder.h"

#include <gtest/gtest.h>

#include <string>

namespace qort {
namespace {

// Every foreground of the palette, and the parts that go with it: only the eight basic
// colours and the terminal's own, bold for white alone.
TEST(TerminalEncoderTest, AttributesFromNothingKnownStartFromAReset) {
  struct Case {
    TextAttribute attribute;
    const char* bytes;
  };
  const Case cases[] = {
      {0x07, "\x1b[0m"},         // light grey on black: the terminal's own colours
      {0x00, "\x1b[0m"},         // black: the terminal's own foreground
      {0x08, "\x1b[0m"},         // dark grey: the same
      {0x0F, "\x1b[0;1m"},       // white: that foreground in bold
      {0x04, "\x1b[0;31m"},      // red: red and blue swapped
      {0x0C, "\x1b[0;31m"},      // light red: the same, not bold
      {0x01, "\x1b[0;34m"},      // blue
      {0x09, "\x1b[0;34m"},      // light blue
      {0x02, "\x1b[0;32m"},      // green
      {0x0A, "\x1b[0;32m"},      // light green
      {0x03, "\x1b[0;36m"},      // cyan
      {0x0B, "\x1b[0;36m"},      // light cyan
      {0x05, "\x1b[0;35m"},      // magenta
      {0x0D, "\x1b[0;35m"},      // light magenta
      {0x06, "\x1b[0;33m"},      // brown
      {0x0E, "\x1b[0;33m"},      // yellow
      {0x1F, "\x1b[0;1;44m"},    // white on blue
      {0x47, "\x1b[0;41m"},      // light grey on red
      {0x70, "\x1b[0;47m"},      // black on light grey
      {0x8B, "\x1b[0;36;5m"},    // blinking light cyan
      {0xFF, "\x1b[0;1;47;5m"},  // every bit
  };
  for (const Case& c : cases) {
    EXPECT_EQ(EncodeAttribute(c.attribute).View(), c.bytes) << int{c.attribute};
  }
}

// From an attribute in force, only what differs, or the reset where that is shorter.
TEST(TerminalEncoderTest, AChangeSendsTheFewestBytes) {
  struct Case {
    TextAttribute from;
    TextAttribute to;
    const char* bytes;
  };
  const Case cases[] = {
      {0x07, 0x0B, "\x1b[36m"},    // a foreground
      {0x0B, 0x0E, "\x1b[33m"},    // another
      {0x07, 0x0F, "\x1b[1m"},     // bold on
      {0x1F, 0x17, "\x1b[22m"},    // bold off, the background kept
      {0x0F, 0x07, "\x1b[0m"},     // bold off by the reset, shorter than 22
      {0x0B, 0x07, "\x1b[0m"},     // the reset, shorter than 39
      {0x0F, 0x0C, "\x1b[0;31m"},  // the reset and the colour, shorter than 22;31
      {0x0B, 0x1B, "\x1b[44m"},    // a background
      {0x1B, 0x0B, "\x1b[49m"},    // the terminal's own background again
      {0x0C, 0x8C, "\x1b[5m"},     // blink on
      {0x8C, 0x0C, "\x1b[25m"},    // blink off
      {0x0C, 0x04, ""},            // red and light red show alike
      {0x07, 0x08, ""},            // so do light and dark grey
      {0x0F, 0x8E, "\x1b[0;33;5m"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(EncodeAttributeChange(c.from, c.to).View(), c.bytes)
        << int{c.from} << " to " << int{c.to};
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
      {EncodeCarriageReturn(), "\r"},
      {EncodeLineEnd(), "\r\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.bytes, c.expected);
}

}  // namespace
}  // namespace qort
