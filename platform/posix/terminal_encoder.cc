/*
 * Builds the bytes for terminal output in two ways: fixed sequences come back as views of
 * constants that live as long as the program, and sequences with numbers are assembled by value in
 * a TerminalSequence. Nothing is remembered between calls, so the caller has to track the cursor,
 * colours and scroll region and send the results in order.
 */
#include "platform/posix/terminal_encoder.h"

namespace qort {
namespace {

constexpr std::string_view kControlSequenceIntroducer = "\x1b[";
// Octal on purpose: an octal escape ends after three digits, while "\x1b7" would take the 7 as a
// further hex digit.
constexpr std::string_view kSaveCursor = "\0337";
constexpr std::string_view kRestoreCursor = "\0338";
constexpr std::string_view kEraseScreen = "\x1b[2J";
constexpr std::string_view kEraseLine = "\x1b[2K";
constexpr std::string_view kWholeScrollRegion = "\x1b[r";
constexpr std::string_view kLineFeed = "\n";
constexpr std::string_view kBell = "\a";
constexpr std::string_view kDefaultColours = "\x1b[0m";
constexpr std::string_view kCarriageReturn = "\r";
constexpr std::string_view kLineEnd = "\r\n";

constexpr std::uint8_t kDefaultForeground = colour::kLightGrey;  // the terminal's own colour
constexpr std::uint8_t kDefaultBackground = colour::kBlack;      // the terminal's own colour
constexpr unsigned kSgrForeground = 30;
constexpr unsigned kSgrBrightForeground = 90;
constexpr unsigned kSgrDefaultForeground = 39;
constexpr unsigned kSgrBackground = 40;
constexpr unsigned kSgrDefaultBackground = 49;
// Each attribute starts from a reset because blink is only ever switched on here; without it,
// blink would carry over to the next attribute.
constexpr std::string_view kSgrResetThen = "0;";
constexpr std::string_view kSgrBlink = ";5";
// The text palette numbers its colours blue-green-red, the terminal's SGR palette
// red-green-blue: the same eight colours, blue and red swapped.
constexpr unsigned kSgrColourOf[8] = {0, 4, 2, 6, 1, 5, 3, 7};

}  // namespace

TerminalSequence EncodeAttribute(TextAttribute attribute) {
  const std::uint8_t foreground = ForegroundOf(attribute);
  const std::uint8_t background = BackgroundOf(attribute);
  TerminalSequence sequence;
  sequence.Append(kControlSequenceIntroducer);
  sequence.Append(kSgrResetThen);
  // Compares the bright bit too, so only plain light grey becomes 39. Colour 1 on background 4
  // gives ESC [ 0;34;41m.
  if (foreground == kDefaultForeground) {
    AppendDecimal(sequence, kSgrDefaultForeground);
  } else {
    const unsigned base = (foreground & kBrightBit) ? kSgrBrightForeground : kSgrForeground;
    AppendDecimal(sequence, base + kSgrColourOf[foreground & kColourBits]);
  }
  sequence.Append(";");
  // The background indexes the table unmasked, so it must lie in 0 to 7.
  AppendDecimal(sequence, background == kDefaultBackground
                              ? kSgrDefaultBackground
                              : kSgrBackground + kSgrColourOf[background]);
  if (BlinksIn(attribute)) sequence.Append(kSgrBlink);
  sequence.Append("m");
  return sequence;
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

std::string_view EncodeDefaultColours() {
  return kDefaultColours;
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
