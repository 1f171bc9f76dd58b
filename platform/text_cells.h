// How a text shows in the cells of a terminal, or of plain text for one: a printable UTF-8
// character as itself, any other byte as its code page 437 glyph.
#ifndef QORT_PLATFORM_TEXT_CELLS_H_
#define QORT_PLATFORM_TEXT_CELLS_H_

#include <cstddef>
#include <string_view>

#include "platform/bounded_text.h"

namespace qort {

// The bytes of the first cells of a text, built in place. The longest: a 4-byte character
// that takes one cell, and the three blanks after it.
inline constexpr std::size_t kMostTextCellBytes = 8;
using TextCellBytes = BoundedText<kMostTextCellBytes>;

// The first cells of a text: a valid UTF-8 sequence of a printable character whose width is
// known shows as that character, followed by blanks for the cells its bytes take beyond its
// width, so that every later cell stays where it would be with one cell a byte; any other
// byte (a control, a byte of invalid UTF-8, a character that reorders or hides text or whose
// width is not known) is one cell showing its code page 437 glyph. `taken` counts the bytes
// of `text` used, at least one for a text that is not empty.
struct TextCells {
  TextCellBytes bytes;
  std::size_t taken = 0;
};
TextCells EncodeTextCells(std::string_view text);

}  // namespace qort

#endif  // QORT_PLATFORM_TEXT_CELLS_H_
