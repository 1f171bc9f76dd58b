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
      // As Unicode's data counts them: marks take no cell, wide and fullwidth ones two.
      {"combining acute accent", "\xcc\x81", 2, 0, false},
      {"voiced sound mark in a wide block", "\xe3\x82\x99", 3, 0, false},
      {"ideographic tone mark", "\xe3\x80\xaa", 3, 0, false},
      {"enclosing circle", "\xe2\x83\x9d", 3, 0, false},
      {"spacing mark", "\xe0\xa4\xbe", 3, 1, false},
      {"Devanagari letter", "\xe0\xa4\x95", 3, 1, false},
      {"fullwidth letter", "\xef\xbc\xa1", 3, 2, false},
      {"ideographic space", "\xe3\x80\x80", 3, 2, false},
      {"emoji", "\xf0\x9f\x98\x80", 4, 2, false},
      {"ideograph of plane 2", "\xf0\xa0\x80\x80", 4, 2, false},
      {"last ideograph of plane 3", "\xf0\xb2\x8e\xaf", 4, 2, false},
      {"hangul syllable", "\xea\xb0\x80", 3, 2, false},
      {"ambiguous width: one cell", "\xc2\xb1", 2, 1, false},
      // Unassigned, even inside a wide block: byte by byte.
      {"unassigned U+2FE0", "\xe2\xbf\xa0", 1, 1, false},
      {"unassigned U+3097", "\xe3\x82\x97", 1, 1, false},
      {"unassigned U+A48D", "\xea\x92\x8d", 1, 1, false},
      {"noncharacter U+FFFE", "\xef\xbf\xbe", 1, 1, false},
      {"unassigned plane 4", "\xf1\x80\x80\x80", 1, 1, false},
      // Characters that reorder or hide text, or have no agreed look: byte by byte.
      {"right-to-left override", "\xe2\x80\xae", 1, 1, false},
      {"first isolate", "\xe2\x81\xa6", 1, 1, false},
      {"pop directional isolate", "\xe2\x81\xa9", 1, 1, false},
      {"line separator", "\xe2\x80\xa8", 1, 1, false},
      {"paragraph separator", "\xe2\x80\xa9", 1, 1, false},
      {"zero-width space", "\xe2\x80\x8b", 1, 1, false},
      {"zero-width joiner", "\xe2\x80\x8d", 1, 1, false},
      {"soft hyphen", "\xc2\xad", 1, 1, false},
      {"variation selector 16", "\xef\xb8\x8f", 1, 1, false},
      {"hangul filler", "\xe3\x85\xa4", 1, 1, false},
      {"C1 control", "\xc2\x85", 1, 1, false},
      {"Hebrew letter", "\xd7\x90", 1, 1, false},
      {"Arabic letter", "\xd8\xa8", 1, 1, false},
      {"private use", "\xee\x80\x80", 1, 1, false},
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
  // A name of marks counts none of them: 45 voiced sound marks fit any line.
  std::string marks;
  for (int i = 0; i < 45; ++i) marks += "\xe3\x82\x99";
  EXPECT_EQ(CellsOfText("a" + marks + "b"), 2u);
}

}  // namespace
}  // namespace qort
