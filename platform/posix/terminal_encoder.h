// What the terminal video says to an ANSI/VT100-like terminal, as bytes: a step from an
// attribute, a cursor move, an erase or a scroll to its control sequence, with no buffer and
// no device behind it. Rows and columns are 0-based.
#ifndef QORT_PLATFORM_POSIX_TERMINAL_ENCODER_H_
#define QORT_PLATFORM_POSIX_TERMINAL_ENCODER_H_

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/bounded_text.h"
#include "platform/text_attribute.h"
#include "platform/text_cells.h"

namespace qort {

// One control sequence, built in place: room for more than the longest sequence below (a
// change of all four parts of an attribute, or a move to row and column 65536).
inline constexpr std::size_t kMostTerminalSequenceBytes = 24;
using TerminalSequence = BoundedText<kMostTerminalSequenceBytes>;

// Colours that read on light and dark themes alike: the eight basic colours, which a theme
// tunes to its background, and never the bright ones. Light grey, black and dark grey are
// the terminal's own foreground, white that foreground in bold; each other colour, light or
// dark, is its basic colour without bold (a terminal that brightens bold colours must not
// brighten it). Background 0 is the terminal's own background.
//
// The attribute from nothing known: SGR 0, then what differs from the terminal's own
// colours (light grey on black is "ESC [ 0 m").
TerminalSequence EncodeAttribute(TextAttribute attribute);
// From `from`, in force on the terminal, to `to`: only what differs (bold ended by 22, blink
// by 25), or the whole attribute from SGR 0 where that is shorter; nothing when they show
// alike.
TerminalSequence EncodeAttributeChange(TextAttribute from, TextAttribute to);

// To a cell of the screen.
TerminalSequence EncodeCursorMove(std::uint16_t row, std::uint16_t column);
// Moves that keep to the terminal's own cursor: `lines` up or down in the same column (a
// count of 0 moves none), to a column of the same line, to the start of the line.
TerminalSequence EncodeCursorUp(std::uint16_t lines);
TerminalSequence EncodeCursorDown(std::uint16_t lines);
TerminalSequence EncodeCursorToColumn(std::uint16_t column);
std::string_view EncodeCarriageReturn();
// To the start of the next line, scrolling at the bottom row, whatever the line discipline
// makes of a line feed.
std::string_view EncodeLineEnd();

enum class TerminalErase : std::uint8_t { kScreen, kLine };
std::string_view EncodeErase(TerminalErase erase);

// Scrolling: the region that a line feed at its bottom row scrolls, the rows from the top
// down to `rows`; and the whole screen again.
TerminalSequence EncodeScrollRegion(std::uint16_t rows);
std::string_view EncodeWholeScrollRegion();
// Scrolls the region up one line when the cursor is on its bottom row.
std::string_view EncodeLineFeed();

// The cursor saved and restored with the attribute in force.
std::string_view EncodeSaveCursor();
std::string_view EncodeRestoreCursor();
std::string_view EncodeBell();

}  // namespace qort

#endif  // QORT_PLATFORM_POSIX_TERMINAL_ENCODER_H_
