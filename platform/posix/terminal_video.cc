#include "platform/posix/terminal_video.h"

#include "platform/cp437.h"

namespace qort {
namespace {

constexpr char kSaveCursor[] =
    "\x1b"
    "7";
constexpr char kRestoreCursor[] =
    "\x1b"
    "8";
constexpr char kEraseScreen[] = "\x1b[2J";
constexpr char kEraseLine[] = "\x1b[2K";
constexpr char kWholeScrollRegion[] = "\x1b[r";
constexpr std::uint16_t kLargestWindow = 256;
constexpr char kLineFeed[] = "\n";
constexpr char kBell[] = "\a";
constexpr char kBlink[] = ";5";

constexpr std::uint8_t kForegroundBits = 0x0F;
constexpr std::uint8_t kBackgroundShift = 4;
constexpr std::uint8_t kBackgroundBits = 0x07;
constexpr std::uint8_t kBlinkBit = 0x80;
constexpr std::uint8_t kBrightBit = 0x08;
constexpr std::uint8_t kDefaultForeground = 7;  // light grey: the terminal's own colour
constexpr std::uint8_t kDefaultBackground = 0;  // black: the terminal's own colour
constexpr unsigned kSgrForeground = 30;
constexpr unsigned kSgrBrightForeground = 90;
constexpr unsigned kSgrDefaultForeground = 39;
constexpr unsigned kSgrBackground = 40;
constexpr unsigned kSgrDefaultBackground = 49;
constexpr std::size_t kLongestSequence = 32;
constexpr std::uint8_t kColourBits = 0x07;
// The text palette numbers its colours blue-green-red, the terminal's SGR palette
// red-green-blue: the same eight colours, blue and red swapped.
constexpr unsigned kSgrColourOf[8] = {0, 4, 2, 6, 1, 5, 3, 7};

template <std::size_t N>
constexpr std::size_t Length(const char (&)[N]) {
  return N - 1;
}

}  // namespace

void TerminalVideo::MeasureScreen() {
  if (measured_) return;
  measured_ = true;
  // A terminal that does not know its size (a serial line, say) gets the common 80 by 24.
  terminal_.WindowSize(&columns_, &rows_);
  terminalRows_ = rows_;
  // The console's window coordinates are 8-bit: a larger terminal is used in its upper-left
  // 256 by 256 cells, and scrolls that part only.
  if (columns_ > kLargestWindow) columns_ = kLargestWindow;
  if (rows_ > kLargestWindow) rows_ = kLargestWindow;
}

void TerminalVideo::Append(const char* bytes, std::size_t count) {
  if (outputLength_ + count > kOutputCapacity) Flush();
  for (std::size_t i = 0; i < count; ++i) output_[outputLength_++] = bytes[i];
}

void TerminalVideo::AppendNumber(unsigned value) {
  char digits[10];
  std::size_t count = 0;
  do {
    digits[count++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  char text[10];
  for (std::size_t i = 0; i < count; ++i) text[i] = digits[count - 1 - i];
  Append(text, count);
}

void TerminalVideo::AppendCursorMove(std::uint16_t row, std::uint16_t column) {
  if (inForce_.cursorKnown && inForce_.row == row && inForce_.column == column) return;
  if (outputLength_ + kLongestSequence > kOutputCapacity) Flush();
  inForce_.cursorKnown = true;
  inForce_.row = row;
  inForce_.column = column;
  Append("\x1b[", 2);
  AppendNumber(row + 1u);
  Append(";", 1);
  AppendNumber(column + 1u);
  Append("H", 1);
}

void TerminalVideo::AppendAttribute(std::uint8_t attribute) {
  if (inForce_.attributeKnown && inForce_.attribute == attribute) return;
  if (outputLength_ + kLongestSequence > kOutputCapacity) Flush();
  inForce_.attributeKnown = true;
  inForce_.attribute = attribute;
  const std::uint8_t foreground = attribute & kForegroundBits;
  const std::uint8_t background = (attribute >> kBackgroundShift) & kBackgroundBits;
  Append("\x1b[0;", 4);
  if (foreground == kDefaultForeground) {
    AppendNumber(kSgrDefaultForeground);
  } else {
    const unsigned base = (foreground & kBrightBit) ? kSgrBrightForeground : kSgrForeground;
    AppendNumber(base + kSgrColourOf[foreground & kColourBits]);
  }
  Append(";", 1);
  AppendNumber(background == kDefaultBackground ? kSgrDefaultBackground
                                                : kSgrBackground + kSgrColourOf[background]);
  if (attribute & kBlinkBit) Append(kBlink, Length(kBlink));
  Append("m", 1);
}

void TerminalVideo::BeginCall() {
  if (inUpdate_) return;
  Append(kSaveCursor, Length(kSaveCursor));
  saved_ = inForce_;
}

void TerminalVideo::EndCall() {
  if (inUpdate_) return;
  // Restoring the saved cursor brings back its attribute too.
  Append(kRestoreCursor, Length(kRestoreCursor));
  inForce_ = saved_;
  Flush();
}

void TerminalVideo::Flush() {
  if (outputLength_ == 0) return;
  // Bytes that may not all have arrived leave the terminal in a state we cannot know.
  if (!terminal_.Write(output_, outputLength_)) inForce_ = TerminalState{};
  outputLength_ = 0;
}

ApiRet TerminalVideo::VioGetFont(VIOFONTINFO* /*font*/, HVio /*video*/) {
  // A terminal has no font to read, so the cursor shape is left as the user has it.
  return Available() ? ERROR_VIO_INVALID_PARMS : ERROR_VIO_NO_SCREEN;
}

ApiRet TerminalVideo::VioSetCurType(const VIOCURSORINFO* /*cursor*/, HVio /*video*/) {
  return Available() ? ERROR_VIO_INVALID_PARMS : ERROR_VIO_NO_SCREEN;
}

ApiRet TerminalVideo::VioGetMode(VIOMODEINFO* mode, HVio /*video*/) {
  if (!Available()) return ERROR_VIO_NO_SCREEN;
  MeasureScreen();
  mode->col = columns_;
  mode->row = rows_;
  return NO_ERROR;
}

ApiRet TerminalVideo::VioGetCurPos(std::uint16_t* row, std::uint16_t* column, HVio /*video*/) {
  if (!Available()) return ERROR_VIO_NO_SCREEN;
  MeasureScreen();
  if (!cursorKnown_) {
    // Column 1 of the bottom row, unless the terminal says otherwise; it is asked only when
    // text is about to be shown, and only in the foreground.
    std::uint16_t queriedRow = 0, queriedColumn = 0;
    const bool answered = inUpdate_ && terminal_.QueryCursor(&queriedRow, &queriedColumn);
    const std::uint16_t knownRow = answered && queriedRow < rows_ ? queriedRow : rows_ - 1;
    const std::uint16_t knownColumn = answered && queriedColumn < columns_ ? queriedColumn : 0;
    if (!inUpdate_) {
      *row = knownRow;
      *column = knownColumn;
      return NO_ERROR;
    }
    cursorRow_ = knownRow;
    cursorColumn_ = knownColumn;
    cursorKnown_ = true;
  }
  *row = cursorRow_;
  *column = cursorColumn_;
  return NO_ERROR;
}

ApiRet TerminalVideo::VioSetCurPos(std::uint16_t row, std::uint16_t column, HVio /*video*/) {
  if (!Available()) return ERROR_VIO_NO_SCREEN;
  MeasureScreen();
  if (row >= rows_ || column >= columns_) {
    inUpdate_ = false;
    Flush();
    return ERROR_VIO_INVALID_PARMS;
  }
  AppendCursorMove(row, column);
  cursorRow_ = row;
  cursorColumn_ = column;
  cursorKnown_ = true;
  inUpdate_ = false;
  Flush();
  return NO_ERROR;
}

ApiRet TerminalVideo::VioReadCellStr(char* /*cells*/, std::uint16_t* length, std::uint16_t,
                                     std::uint16_t, HVio /*video*/) {
  // A terminal cannot report what a cell holds.
  *length = 0;
  return Available() ? ERROR_VIO_INVALID_PARMS : ERROR_VIO_NO_SCREEN;
}

ApiRet TerminalVideo::VioWrtCharStrAtt(const char* characters, std::uint16_t count,
                                       std::uint16_t row, std::uint16_t column,
                                       const std::uint8_t* attribute, HVio /*video*/) {
  if (!Available()) return ERROR_VIO_NO_SCREEN;
  MeasureScreen();
  if (row >= rows_ || column >= columns_) return ERROR_VIO_INVALID_PARMS;
  // The glyphs stop at the end of the screen, so that the terminal never scrolls by itself.
  const std::size_t room =
      static_cast<std::size_t>(rows_ - row) * columns_ - static_cast<std::size_t>(column);
  if (count > room) count = static_cast<std::uint16_t>(room);
  BeginCall();
  AppendCursorMove(row, column);
  AppendAttribute(*attribute);
  for (std::uint16_t i = 0; i < count; ++i) {
    char glyph[kMaximumGlyphBytes];
    const std::size_t length = EncodeCp437Glyph(static_cast<std::uint8_t>(characters[i]), glyph);
    Append(glyph, length);
  }
  // The terminal's cursor follows the glyphs; in the last column it waits to wrap, which the
  // next cursor move must undo.
  inForce_.cursorKnown = column + count < columns_;
  inForce_.column = static_cast<std::uint16_t>(column + count);
  EndCall();
  return NO_ERROR;
}

ApiRet TerminalVideo::VioScrollUp(std::uint16_t top, std::uint16_t left, std::uint16_t bottom,
                                  std::uint16_t right, std::uint16_t lines,
                                  const std::uint8_t* cell, HVio /*video*/) {
  if (!Available()) return ERROR_VIO_NO_SCREEN;
  MeasureScreen();
  // Only the whole screen scrolls on a terminal; the console never asks for less.
  if (top != 0 || left != 0 || bottom < rows_ - 1 || right < columns_ - 1) {
    return ERROR_VIO_INVALID_PARMS;
  }
  if (lines == 0) return NO_ERROR;
  BeginCall();
  // Terminals blank erased cells in the current background: the fill attribute first.
  AppendAttribute(cell[1]);
  if (lines >= rows_) {
    Append(kEraseScreen, Length(kEraseScreen));
  } else {
    const bool partOfTheTerminal = terminalRows_ > rows_;
    if (partOfTheTerminal) {
      Append("\x1b[1;", 4);
      AppendNumber(rows_);
      Append("r", 1);
      inForce_.cursorKnown = false;
    }
    AppendCursorMove(rows_ - 1, 0);
    AppendAttribute(cell[1]);
    for (std::uint16_t i = 0; i < lines; ++i) Append(kLineFeed, Length(kLineFeed));
    if (partOfTheTerminal) {
      Append(kWholeScrollRegion, Length(kWholeScrollRegion));
      inForce_.cursorKnown = false;  // a new scroll region sends the cursor home
    }
    for (std::uint16_t row = static_cast<std::uint16_t>(rows_ - lines); row < rows_; ++row) {
      AppendCursorMove(row, 0);
      Append(kEraseLine, Length(kEraseLine));
    }
  }
  EndCall();
  return NO_ERROR;
}

bool TerminalVideo::WinAlarm(HWnd /*desktop*/, std::uint32_t /*style*/) {
  if (!Available()) return false;
  Append(kBell, Length(kBell));
  if (!inUpdate_) Flush();
  return true;
}

void TerminalVideo::BeginUpdate() {
  inUpdate_ = true;
}

}  // namespace qort
