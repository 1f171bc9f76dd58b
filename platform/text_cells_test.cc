#include "platform/text_cells.h"

#include <gtest/gtest.h>

#include <string>

namespace qort {
namespace {

// The first character of a text: its bytes, its cells, and whether the text ends inside it.
TEST(TextCellsTest, MeasuresTheFirstCharacterAsTheTerminalShowsIt) {
  struct Case {
    const char* what;
    std::string text;
    std::size_t taken;
    std::size_t cells;
    bool incomplete;
  };
  const Case cases[] = {
      {"ASCII", "ab", 1, 1, false},
      {"Latin-1 letter", "\xc3\xa9x", 2, 1, false},
      {"euro sign", "\xe2\x82\xac", 3, 1, false},
      {"wide letter", "\xe6\x97\xa5.", 3, 2, false},
      {"control byte", "\x07", 1, 1, false},
      // What a record or a write may cut in two: more may follow.
      {"lead byte alone", "\xc3", 1, 1, true},
      {"two of three bytes", "\xe2\x82", 1, 1, true},
      {"one of four bytes", "\xf0", 1, 1, true},
      {"three of four bytes", "\xf0\x9f\x98", 1, 1, true},
      // Never a character, however it goes on.
      {"continuation byte", "\x80", 1, 1, false},
      {"overlong form", "\xe0\x80", 1, 1, false},
      {"encoded surrogate", "\xed\xa0", 1, 1, false},
      {"beyond U+10FFFF", "\xf4\x90", 1, 1, false},
      {"lead byte before ASCII", "\xc3(", 1, 1, false},
      // Characters that reorder or hide text, or whose width is not known: byte by byte.
      {"right-to-left override", "\xe2\x80\xae", 1, 1, false},
      {"zero-width space", "\xe2\x80\x8b", 1, 1, false},
      {"emoji", "\xf0\x9f\x98\x80", 1, 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const CellMeasure measure = MeasureTextCharacter(c.text);
    EXPECT_EQ(measure.taken, c.taken);
    EXPECT_EQ(measure.cells, c.cells);
    EXPECT_EQ(measure.incomplete, c.incomplete);
  }
}

// A character as itself, contiguous; any other byte as its glyph, one incomplete character
// too (nothing follows it when it is shown).
TEST(TextCellsTest, EncodesCharactersWithoutBlanksAndOtherBytesAsGlyphs) {
  struct Case {
    std::string text;
    std::string bytes;
    std::size_t cells;
  };
  const Case cases[] = {
      {"\xe6\x97\xa5", "\xe6\x97\xa5", 2},
      {"\xc3\xa9", "\xc3\xa9", 1},
      {"\r", "\u266a", 1},
      {"\n", "\u25d9", 1},
      {"\xe2\x82", "\u0393", 1},
      {"\x7f", "\u2302", 1},
  };
  for (const Case& c : cases) {
    const TextCells cells = EncodeTextCells(c.text);
    EXPECT_EQ(cells.bytes.View(), c.bytes);
    EXPECT_EQ(cells.cells, c.cells);
  }
  EXPECT_EQ(CellsOfText("a\xe6\x97\xa5\xc3\xa9\x01"), 5u);
}

}  // namespace
}  // namespace qort
