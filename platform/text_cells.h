// How a text shows in the cells of a terminal, or of plain text for one: a printable UTF-8
// character as itself, in the cells it takes there, any other byte as its code page 437
// glyph in one cell.
#ifndef QORT_PLATFORM_TEXT_CELLS_H_
#define QORT_PLATFORM_TEXT_CELLS_H_

#include <cstddef>
#include <string_view>

#include "platform/bounded_text.h"

namespace qort {

// The first character of a text and the cells it fills. `incomplete`: the text ends inside
// what may still become a character (the bytes of a name that a record or a write cut in
// two); when nothing follows, its first byte is a glyph, one byte in one cell as given.
struct CellMeasure {
  std::size_t taken = 1;
  std::size_t cells = 1;
  bool incomplete = false;
};

// A valid UTF-8 sequence of a printable character takes its bytes and the cells Unicode's data
// gives it (platform/cell_widths.h): none for a nonspacing or enclosing mark, two for a wide
// one, one for any other; any other byte (a control, a byte of invalid UTF-8, an unassigned
// code point, a character that reorders or hides text) is one cell.
CellMeasure MeasureTextCharacter(std::string_view text);

// The bytes that show the first character of a text, built in place: at most a 4-byte
// character, or a glyph of up to 3 bytes.
inline constexpr std::size_t kMostTextCellBytes = 4;
using TextCellBytes = BoundedText<kMostTextCellBytes>;

// The first character of a non-empty text as MeasureTextCharacter counts it: a printable
// character as its own bytes, any other byte as its glyph; an incomplete one as the glyph of
// its first byte. `taken` and `cells` as measured.
struct TextCells {
  TextCellBytes bytes;
  std::size_t taken = 0;
  std::size_t cells = 0;
};
TextCells EncodeTextCells(std::string_view text);

// The cells that all of `text` fills, counted as EncodeTextCells shows it.
std::size_t CellsOfText(std::string_view text);

}  // namespace qort

#endif  // QORT_PLATFORM_TEXT_CELLS_H_
