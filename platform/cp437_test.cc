/*
 * Checks the glyph table from two sides. The first test sends each byte from 1 up through the
 * encoder, a decoder written here and the reverse lookup; the second compares all 256 glyphs with
 * a printed chart, read by the same decoder.
 */
#include "platform/cp437.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <string_view>

namespace qort {
namespace {

// Handles one to three bytes, enough below U+10000. For example E2 98 BA gives 0x2000 | 0x600 |
// 0x3A = U+263A.
char32_t DecodeUtf8(const char* bytes, std::size_t length) {
  const auto* b = reinterpret_cast<const unsigned char*>(bytes);
  if (length == 1) return b[0];
  if (length == 2) return ((b[0] & 0x1F) << 6) | (b[1] & 0x3F);
  return ((b[0] & 0x0F) << 12) | ((b[1] & 0x3F) << 6) | (b[2] & 0x3F);
}

TEST(Cp437Test, EveryByteIsOneVisibleGlyph) {
  std::set<char32_t> glyphs;
  // Byte 0 is left out because it shares the blank with byte 32, and the reverse lookup answers 32
  // for it.
  for (int byte = 1; byte < 256; ++byte) {
    char utf8[kMaximumGlyphBytes];
    const std::size_t length = EncodeCp437Glyph(static_cast<std::uint8_t>(byte), utf8);
    const char32_t glyph = DecodeUtf8(utf8, length);
    EXPECT_EQ(glyph, Cp437Glyph(static_cast<std::uint8_t>(byte))) << byte;
    // No control code of C0, DEL or C1 ever reaches the terminal.
    EXPECT_FALSE(glyph < 0x20 || (glyph >= 0x7F && glyph < 0xA0)) << byte;
    EXPECT_EQ(Cp437ByteOfGlyph(glyph), byte) << byte;
    glyphs.insert(glyph);
  }
  EXPECT_EQ(glyphs.size(), 255u);
  EXPECT_EQ(Cp437Glyph(0), U' ');
  EXPECT_EQ(Cp437Glyph(1), U'\u263A');
  EXPECT_EQ(Cp437Glyph(27), U'\u2190');
  EXPECT_EQ(Cp437Glyph(127), U'\u2302');
  EXPECT_EQ(Cp437Glyph(0x80), U'\u00C7');
  EXPECT_EQ(Cp437Glyph(0xDB), U'\u2588');
  EXPECT_EQ(Cp437Glyph(0xFF), U'\u00A0');
  EXPECT_EQ(Cp437ByteOfGlyph(U'\u00E9'), 0x82);
  // The euro sign has no place in this code page.
  EXPECT_EQ(Cp437ByteOfGlyph(U'\u20AC'), -1);
}

// Code page 437 as printed in the charts: one row for each high nibble, byte 0 as a blank and
// byte 255 as the no-break space.
constexpr const char* kChart[16] = {
    " ☺☻♥♦♣♠•◘○◙♂♀♪♫☼", "►◄↕‼¶§▬↨↑↓→←∟↔▲▼",  " !\"#$%&'()*+,-./", "0123456789:;<=>?",
    "@ABCDEFGHIJKLMNO", "PQRSTUVWXYZ[\\]^_", "`abcdefghijklmno",  "pqrstuvwxyz{|}~⌂",
    "ÇüéâäàåçêëèïîìÄÅ", "ÉæÆôöòûùÿÖÜ¢£¥₧ƒ",  "áíóúñÑªº¿⌐¬½¼¡«»",  "░▒▓│┤╡╢╖╕╣║╗╝╜╛┐",
    "└┴┬├─┼╞╟╚╔╩╦╠═╬╧", "╨╤╥╙╘╒╓╫╪┘┌█▄▌▐▀",  "αßΓπΣσµτΦΘΩδ∞φε∩",  "≡±≥≤⌠⌡÷≈°∙·√ⁿ²■\u00A0",
};

// The code points of a UTF-8 text.
std::u32string CodePoints(std::string_view text) {
  std::u32string points;
  for (std::size_t at = 0; at < text.size();) {
    const auto lead = static_cast<unsigned char>(text[at]);
    // The lead byte tells the length; four-byte forms are not handled, as the chart has none.
    const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : 3;
    points.push_back(DecodeUtf8(text.data() + at, length));
    at += length;
  }
  return points;
}

TEST(Cp437Test, EveryGlyphIsTheChartsOwn) {
  for (int high = 0; high < 16; ++high) {
    const std::u32string row = CodePoints(kChart[high]);
    // Must hold before row[low] is read, or a short row would be read past its end.
    ASSERT_EQ(row.size(), 16u) << high;
    for (int low = 0; low < 16; ++low) {
      const int byte = high * 16 + low;
      EXPECT_EQ(Cp437Glyph(static_cast<std::uint8_t>(byte)), row[low]) << byte;
    }
  }
}

}  // namespace
}  // namespace qort
