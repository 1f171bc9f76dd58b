#include "platform/text_cells.h"

#include <cstdint>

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

// How the UTF-8 sequence led by `lead` goes on: its length, the range its second byte must lie
// in (which rules out overlong forms, surrogates and what lies beyond U+10FFFF), and the
// bits the lead byte carries. Length 0: `lead` leads no sequence.
struct SequenceForm {
  std::size_t length = 0;
  std::uint8_t secondLowest = 0x80;
  std::uint8_t secondHighest = 0xBF;
  char32_t leadBits = 0;
};

SequenceForm FormOf(std::uint8_t lead) {
  if (lead >= 0xC2 && lead <= 0xDF) return {2, 0x80, 0xBF, lead & 0x1Fu};
  if (lead == 0xE0) return {3, 0xA0, 0xBF, lead & 0x0Fu};
  if (lead == 0xED) return {3, 0x80, 0x9F, lead & 0x0Fu};
  if (lead >= 0xE1 && lead <= 0xEF) return {3, 0x80, 0xBF, lead & 0x0Fu};
  if (lead == 0xF0) return {4, 0x90, 0xBF, lead & 0x07u};
  if (lead >= 0xF1 && lead <= 0xF3) return {4, 0x80, 0xBF, lead & 0x07u};
  if (lead == 0xF4) return {4, 0x80, 0x8F, lead & 0x07u};
  return {};
}

enum class Decoded { kCharacter, kIncomplete, kInvalid };

// The valid UTF-8 sequence at the start of `text`: its length and character; kIncomplete
// when the text ends inside a sequence that is valid so far.
Decoded DecodeUtf8(std::string_view text, std::size_t* length, char32_t* character) {
  const SequenceForm form = FormOf(static_cast<std::uint8_t>(text[0]));
  if (form.length == 0) return Decoded::kInvalid;
  char32_t value = form.leadBits;
  for (std::size_t i = 1; i < form.length; ++i) {
    if (i == text.size()) return Decoded::kIncomplete;
    const auto next = static_cast<std::uint8_t>(text[i]);
    const bool inRange = i == 1 ? next >= form.secondLowest && next <= form.secondHighest
                                : (next & kContinuationMask) == kContinuationBits;
    if (!inRange) return Decoded::kInvalid;
    value = (value << 6) | (next & 0x3Fu);
  }
  *length = form.length;
  *character = value;
  return Decoded::kCharacter;
}

}  // namespace

CellMeasure MeasureTextCharacter(std::string_view text) {
  CellMeasure measure;
  if (text.empty()) return measure;
  std::size_t length = 0;
  char32_t character = 0;
  switch (DecodeUtf8(text, &length, &character)) {
    case Decoded::kIncomplete:
      measure.incomplete = true;
      break;
    case Decoded::kInvalid:
      break;
    case Decoded::kCharacter:
      if (const std::size_t width = CellsOf(character); width > 0) {
        measure.taken = length;
        measure.cells = width;
      }
      break;
  }
  return measure;
}

TextCells EncodeTextCells(std::string_view text) {
  TextCells cells;
  if (text.empty()) return cells;
  const CellMeasure measure = MeasureTextCharacter(text);
  cells.taken = measure.taken;
  cells.cells = measure.cells;
  if (measure.taken > 1) {
    cells.bytes.Append(text.substr(0, measure.taken));
    return cells;
  }
  char glyph[kMaximumGlyphBytes];
  const std::size_t length = EncodeCp437Glyph(static_cast<std::uint8_t>(text[0]), glyph);
  cells.bytes.Append(std::string_view(glyph, length));
  return cells;
}

std::size_t CellsOfText(std::string_view text) {
  std::size_t cells = 0;
  while (!text.empty()) {
    const CellMeasure measure = MeasureTextCharacter(text);
    cells += measure.cells;
    text.remove_prefix(measure.taken);
  }
  return cells;
}

}  // namespace qort
