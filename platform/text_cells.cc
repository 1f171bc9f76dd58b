#include "platform/text_cells.h"

#include "platform/cp437.h"

namespace qort {

namespace {

// Characters shown as themselves, by the cells they take. Left out on purpose: controls (C0
// and C1), combining and zero-width characters, the bidirectional marks, overrides and
// isolates, the line and paragraph separators, and the right-to-left scripts, whose letters
// a terminal with bidirectional support reorders; and whatever is not listed, whose width a
// terminal may see otherwise.
struct CharacterRange {
  char32_t first;
  char32_t last;
};

constexpr CharacterRange kSingleCellCharacters[] = {
    {0x00A0, 0x00AC},  // Latin-1 (without the soft hyphen)
    {0x00AE, 0x02FF},  // Latin-1, Latin Extended-A and B, IPA, spacing modifiers
    {0x0370, 0x0377}, {0x037A, 0x037F}, {0x0384, 0x038A},
    {0x038C, 0x038C}, {0x038E, 0x03A1}, {0x03A3, 0x03FF},  // Greek
    {0x0400, 0x0482}, {0x048A, 0x052F},                    // Cyrillic
    {0x1E00, 0x1EFF},                                      // Latin Extended Additional
    {0x2010, 0x2027}, {0x2030, 0x205E},                    // punctuation
    {0x20A0, 0x20C0},                                      // currency
    {0x2100, 0x214F}, {0x2190, 0x22FF},                    // letterlike, arrows, mathematics
    {0x2500, 0x259F},                                      // box drawing, blocks
};

constexpr CharacterRange kDoubleCellCharacters[] = {
    {0x1100, 0x115F}, {0x2E80, 0x303E},   {0x3041, 0x33FF},   {0x3400, 0x4DBF}, {0x4E00, 0x9FFF},
    {0xA000, 0xA4CF}, {0xAC00, 0xD7A3},   {0xF900, 0xFAFF},   {0xFE30, 0xFE4F}, {0xFF00, 0xFF60},
    {0xFFE0, 0xFFE6}, {0x20000, 0x2FFFD}, {0x30000, 0x3FFFD},
};

template <std::size_t N>
bool InRanges(char32_t character, const CharacterRange (&ranges)[N]) {
  for (const CharacterRange& range : ranges) {
    if (character >= range.first && character <= range.last) return true;
  }
  return false;
}

// The cells `character` takes on the terminal; 0 for one not shown as itself.
std::size_t CellsOf(char32_t character) {
  if (InRanges(character, kSingleCellCharacters)) return 1;
  if (InRanges(character, kDoubleCellCharacters)) return 2;
  return 0;
}

constexpr std::uint8_t kContinuationMask = 0xC0;
constexpr std::uint8_t kContinuationBits = 0x80;
constexpr std::size_t kLongestUtf8 = 4;

// The length of the valid UTF-8 sequence at the start of `text` and its character; 0 when
// it does not start with one (a lone byte, an overlong form, a surrogate, beyond U+10FFFF).
std::size_t DecodeUtf8(std::string_view text, char32_t* character) {
  const auto lead = static_cast<std::uint8_t>(text[0]);
  std::size_t length = 0;
  char32_t value = 0;
  char32_t smallest = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, value = lead & 0x1Fu, smallest = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, value = lead & 0x0Fu, smallest = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, value = lead & 0x07u, smallest = 0x10000;
  } else {
    return 0;
  }
  if (text.size() < length) return 0;
  for (std::size_t i = 1; i < length && i < kLongestUtf8; ++i) {
    const auto next = static_cast<std::uint8_t>(text[i]);
    if ((next & kContinuationMask) != kContinuationBits) return 0;
    value = (value << 6) | (next & 0x3Fu);
  }
  if (value < smallest || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return 0;
  *character = value;
  return length;
}

}  // namespace

TextCells EncodeTextCells(std::string_view text) {
  TextCells cells;
  if (text.empty()) return cells;
  char32_t character = 0;
  const std::size_t length = DecodeUtf8(text, &character);
  const std::size_t width = length == 0 ? 0 : CellsOf(character);
  if (width == 0) {
    char glyph[kMaximumGlyphBytes];
    const std::size_t glyphLength = EncodeCp437Glyph(static_cast<std::uint8_t>(text[0]), glyph);
    cells.bytes.Append(std::string_view(glyph, glyphLength));
    cells.taken = 1;
    return cells;
  }
  cells.bytes.Append(text.substr(0, length));
  for (std::size_t filled = width; filled < length; ++filled) cells.bytes.Append(" ");
  cells.taken = length;
  return cells;
}

}  // namespace qort
