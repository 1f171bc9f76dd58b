#include "platform/text_cells.h"

#include <algorithm>
#include <cstdint>
#include <iterator>

#include "platform/cell_widths.h"
#include "platform/cp437.h"

namespace qort {

namespace {

constexpr std::uint32_t kCellRunClassMask = (1u << kCellRunClassBits) - 1;

// The cells `character` takes on the terminal, or kNotShownAsItself: the run it lies in
// (scripts/cell_widths.py, which writes the table, says which characters are left out, and
// why).
std::uint32_t CellsOf(char32_t character) {
  const std::uint32_t key =
      static_cast<std::uint32_t>(character) << kCellRunClassBits | kCellRunClassMask;
  // The first run starts at U+0000, so every character lies in one.
  const std::uint32_t* run = std::upper_bound(std::begin(kCellRuns), std::end(kCellRuns), key) - 1;
  return *run & kCellRunClassMask;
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
      if (const std::uint32_t width = CellsOf(character); width != kNotShownAsItself) {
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
