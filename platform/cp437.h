// The glyphs of code page 437, the console's code page: every byte 0-255 is one visible
// character. The terminal shows a byte as the UTF-8 form of its glyph, so that no byte of a
// text ever reaches the terminal as a control.
#ifndef QORT_PLATFORM_CP437_H_
#define QORT_PLATFORM_CP437_H_

#include <cstddef>
#include <cstdint>

namespace qort {

// The most bytes one glyph takes in UTF-8 (all glyphs lie below U+10000).
inline constexpr std::size_t kMaximumGlyphBytes = 3;

// The Unicode code point of the glyph of `byte`; byte 0 is a blank.
char32_t Cp437Glyph(std::uint8_t byte);

// Writes the UTF-8 form of the glyph of `byte` to `target` (room for kMaximumGlyphBytes)
// and gives the number of bytes written.
std::size_t EncodeCp437Glyph(std::uint8_t byte, char* target);

// The byte whose glyph is `codePoint`, or -1 when no byte shows it. A blank gives 32.
int Cp437ByteOfGlyph(char32_t codePoint);

}  // namespace qort

#endif  // QORT_PLATFORM_CP437_H_
