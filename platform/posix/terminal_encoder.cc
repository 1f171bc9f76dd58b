#include "platform/posix/terminal_encoder.h"

namespace qort {
namespace {

constexpr std::string_view kControlSequenceIntroducer = "\x1b[";
constexpr std::string_view kSaveCursor = "\0337";
constexpr std::string_view kRestoreCursor = "\0338";
constexpr std::string_view kEraseScreen = "\x1b[2J";
constexpr std::string_view kEraseLine = "\x1b[2K";
constexpr std::string_view kWholeScrollRegion = "\x1b[r";
constexpr std::string_view kLineFeed = "\n";
constexpr std::string_view kBell = "\a";
constexpr std::string_view kCarriageReturn = "\r";
constexpr std::string_view kLineEnd = "\r\n";

// The SGR parameters that state one part of an attribute, each with the one that a reset
// (SGR 0) leaves in force.
constexpr unsigned kSgrReset = 0;
constexpr unsigned kSgrBold = 1;
constexpr unsigned kSgrNormalIntensity = 22;
constexpr unsigned kSgrForeground = 30;
constexpr unsigned kSgrDefaultForeground = 39;
constexpr unsigned kSgrBackground = 40;
constexpr unsigned kSgrDefaultBackground = 49;
constexpr unsigned kSgrBlink = 5;
constexpr unsigned kSgrSteady = 25;
// The text palette numbers its colours blue-green-red, the terminal's SGR palette
// red-green-blue: the same eight colours, blue and red swapped.
constexpr unsigned kSgrColourOf[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// An attribute as the terminal is told it: intensity, foreground, background, blink.
constexpr std::size_t kAttributeParts = 4;
struct SgrAttribute {
  unsigned parts[kAttributeParts];
};
constexpr SgrAttribute kAfterReset = {
    {kSgrNormalIntensity, kSgrDefaultForeground, kSgrDefaultBackground, kSgrSteady}};

SgrAttribute SgrOf(TextAttribute attribute) {
  const std::uint8_t foreground = ForegroundOf(attribute);
  const std::uint8_t hue = foreground & kColourBits;
  const std::uint8_t background = BackgroundOf(attribute);
  // Black and light grey, and so dark grey and white, are the terminal's own foreground.
  const bool ownForeground = hue == colour::kBlack || hue == colour::kLightGrey;
  return {{foreground == colour::kWhite ? kSgrBold : kSgrNormalIntensity,
           ownForeground ? kSgrDefaultForeground : kSgrForeground + kSgrColourOf[hue],
           background == colour::kBlack ? kSgrDefaultBackground
                                        : kSgrBackground + kSgrColourOf[background],
           BlinksIn(attribute) ? kSgrBlink : kSgrSteady}};
}

// "ESC [", SGR 0 when `reset`, the parts of `to` that differ from `from`, "m"; nothing when
// there is neither a reset nor a part that differs.
TerminalSequence Sgr(const SgrAttribute& from, const SgrAttribute& to, bool reset) {
  TerminalSequence sequence;
  bool any = reset;
  if (reset) {
    sequence.Append(kControlSequenceIntroducer);
    AppendDecimal(sequence, kSgrReset);
  }
  for (std::size_t part = 0; part < kAttributeParts; ++part) {
    if (to.parts[part] == from.parts[part]) continue;
    sequence.Append(any ? std::string_view(";") : kControlSequenceIntroducer);
    AppendDecimal(sequence, to.parts[part]);
    any = true;
  }
  if (any) sequence.Append("m");
  return sequence;
}

}  // namespace

TerminalSequence EncodeAttribute(TextAttribute attribute) {
  return Sgr(kAfterReset, SgrOf(attribute), true);
}

TerminalSequence EncodeAttributeChange(TextAttribute from, TextAttribute to) {
  const TerminalSequence change = Sgr(SgrOf(from), SgrOf(to), false);
  const TerminalSequence whole = EncodeAttribute(to);
  return change.Length() <= whole.Length() ? change : whole;
}

TerminalSequence EncodeCursorMove(std::uint16_t row, std::uint16_t column) {
  TerminalSequence sequence;
  sequence.Append(kControlSequenceIntroducer);
  // The terminal counts from 1; adding 1u keeps 65535 from wrapping, giving 65536.
  AppendDecimal(sequence, row + 1u);
  sequence.Append(";");
  AppendDecimal(sequence, column + 1u);
  sequence.Append("H");
  return sequence;
}

namespace {

TerminalSequence CountedMove(unsigned count, std::string_view final) {
  TerminalSequence sequence;
  // Terminals read a count of 0 as 1, so no move has to be an empty sequence.
  if (count == 0) return sequence;
  sequence.Append(kControlSequenceIntroducer);
  AppendDecimal(sequence, count);
  sequence.Append(final);
  return sequence;
}

}  // namespace

TerminalSequence EncodeCursorUp(std::uint16_t lines) {
  return CountedMove(lines, "A");
}

TerminalSequence EncodeCursorDown(std::uint16_t lines) {
  return CountedMove(lines, "B");
}

TerminalSequence EncodeCursorToColumn(std::uint16_t column) {
  // Never 0 after the addition, so column 0 still yields ESC [ 1G.
  return CountedMove(column + 1u, "G");
}

std::string_view EncodeCarriageReturn() {
  return kCarriageReturn;
}

std::string_view EncodeLineEnd() {
  return kLineEnd;
}

std::string_view EncodeErase(TerminalErase erase) {
  return erase == TerminalErase::kScreen ? kEraseScreen : kEraseLine;
}

// The 0-based exclusive end equals the 1-based last row: 24 gives ESC [ 1;24r. Setting a region
// also homes the cursor, so position it afterwards.
TerminalSequence EncodeScrollRegion(std::uint16_t rows) {
  TerminalSequence sequence;
  sequence.Append(kControlSequenceIntroducer);
  sequence.Append("1;");
  AppendDecimal(sequence, rows);
  sequence.Append("r");
  return sequence;
}

std::string_view EncodeWholeScrollRegion() {
  return kWholeScrollRegion;
}

std::string_view EncodeLineFeed() {
  return kLineFeed;
}

std::string_view EncodeSaveCursor() {
  return kSaveCursor;
}

std::string_view EncodeRestoreCursor() {
  return kRestoreCursor;
}

std::string_view EncodeBell() {
  return kBell;
}

}  // namespace qort
