#include "platform/posix/terminal_video.h"

#include "platform/cp437.h"
#include "platform/posix/terminal_encoder.h"

namespace qort {
namespace {

constexpr std::uint16_t kLargestWindow = 256;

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

void TerminalVideo::Append(std::string_view bytes) {
  if (outputLength_ + bytes.size() > kOutputCapacity) Flush();
  for (char byte : bytes) output_[outputLength_++] = byte;
}

void TerminalVideo::AppendCursorMove(std::uint16_t row, std::uint16_t column) {
  if (inForce_.cursorKnown && inForce_.row == row && inForce_.column == column) return;
  inForce_.cursorKnown = true;
  inForce_.row = row;
  inForce_.column = column;
  Append(EncodeCursorMove(row, column).View());
}

void TerminalVideo::AppendAttribute(std::uint8_t attribute) {
  if (inForce_.attributeKnown && inForce_.attribute == attribute) return;
  inForce_.attributeKnown = true;
  inForce_.attribute = attribute;
  Append(EncodeAttribute(attribute).View());
}

void TerminalVideo::BeginCall() {
  if (inUpdate_) return;
  Append(EncodeSaveCursor());
  saved_ = inForce_;
}

void TerminalVideo::EndCall() {
  if (inUpdate_) return;
  // Restoring the saved cursor brings back its attribute too.
  Append(EncodeRestoreCursor());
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
    Append(std::string_view(glyph, length));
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
    Append(EncodeErase(TerminalErase::kScreen));
  } else {
    const bool partOfTheTerminal = terminalRows_ > rows_;
    if (partOfTheTerminal) {
      Append(EncodeScrollRegion(rows_).View());
      inForce_.cursorKnown = false;
    }
    AppendCursorMove(rows_ - 1, 0);
    AppendAttribute(cell[1]);
    for (std::uint16_t i = 0; i < lines; ++i) Append(EncodeLineFeed());
    if (partOfTheTerminal) {
      Append(EncodeWholeScrollRegion());
      inForce_.cursorKnown = false;  // a new scroll region sends the cursor home
    }
    for (std::uint16_t row = static_cast<std::uint16_t>(rows_ - lines); row < rows_; ++row) {
      AppendCursorMove(row, 0);
      Append(EncodeErase(TerminalErase::kLine));
    }
  }
  EndCall();
  return NO_ERROR;
}

bool TerminalVideo::WinAlarm(HWnd /*desktop*/, std::uint32_t /*style*/) {
  if (!Available()) return false;
  Append(EncodeBell());
  if (!inUpdate_) Flush();
  return true;
}

void TerminalVideo::BeginUpdate() {
  inUpdate_ = true;
}

}  // namespace qort
