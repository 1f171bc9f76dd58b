#include "platform/posix/terminal_video.h"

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
  const bool rowInForce = inForce_.rowKnown && inForce_.row == row;
  const bool columnInForce = inForce_.columnKnown && inForce_.column == column;
  if (rowInForce && columnInForce) return;
  // Before any update settled the rows, a cell can only be reached by its coordinates.
  if ((rowsAbsolute_ || !inForce_.rowKnown) && !rowInForce) {
    Append(EncodeCursorMove(row, column).View());
  } else {
    // Relative rows: the terminal's cursor is always on a known one of them.
    if (row < inForce_.row) Append(EncodeCursorUp(inForce_.row - row).View());
    if (row > inForce_.row) Append(EncodeCursorDown(row - inForce_.row).View());
    if (!columnInForce) {
      if (column == 0) {
        Append(EncodeCarriageReturn());
      } else {
        Append(EncodeCursorToColumn(column).View());
      }
    }
  }
  inForce_.rowKnown = inForce_.columnKnown = true;
  inForce_.row = row;
  inForce_.column = column;
}

void TerminalVideo::AppendAttribute(std::uint8_t attribute) {
  if (!colours_) return;
  if (inForce_.attributeKnown && inForce_.attribute == attribute) return;
  Append(inForce_.attributeKnown ? EncodeAttributeChange(inForce_.attribute, attribute).View()
                                 : EncodeAttribute(attribute).View());
  inForce_.attributeKnown = true;
  inForce_.attribute = attribute;
}

void TerminalVideo::AppendDefaultColours() {
  AppendAttribute(kLightGrey);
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
  shown_ = true;
  // Bytes that may not all have arrived leave the terminal in a state we cannot know; only
  // the row counting stays as it was.
  if (!terminal_.Write(output_, outputLength_)) {
    inForce_.attributeKnown = inForce_.columnKnown = false;
    if (rowsAbsolute_) inForce_.rowKnown = false;
  }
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
    // Column 1 of the bottom row, unless the terminal says otherwise. Outside an update
    // (start-up reads the cursor without showing anything) nothing is settled yet.
    const std::uint16_t bottom = static_cast<std::uint16_t>(rows_ - 1);
    std::uint16_t askedRow = 0, askedColumn = 0;
    const bool answered = inUpdate_ && updateStart_ == UpdateStart::kAtCursor &&
                          terminal_.QueryCursor(&askedRow, &askedColumn) && askedRow < rows_ &&
                          askedColumn < columns_;
    if (!inUpdate_) {
      *row = bottom;
      *column = 0;
      return NO_ERROR;
    }
    cursorKnown_ = true;
    inForce_.rowKnown = true;
    if (answered) {
      rowsAbsolute_ = true;
      cursorRow_ = inForce_.row = askedRow;
      cursorColumn_ = inForce_.column = askedColumn;
      inForce_.columnKnown = true;
    } else {
      // The terminal's cursor is on the bottom row as the console counts rows from now on;
      // its column is settled by the first move.
      cursorRow_ = inForce_.row = bottom;
      cursorColumn_ = 0;
    }
  }
  *row = cursorRow_;
  *column = cursorColumn_;
  return NO_ERROR;
}

ApiRet TerminalVideo::VioSetCurPos(std::uint16_t row, std::uint16_t column, HVio /*video*/) {
  if (!Available()) return ERROR_VIO_NO_SCREEN;
  MeasureScreen();
  const bool valid = row < rows_ && column < columns_;
  if (valid) {
    AppendCursorMove(row, column);
    cursorRow_ = row;
    cursorColumn_ = column;
    cursorKnown_ = true;
  }
  // Whatever comes after the update (a report on standard output, the shell) finds the
  // terminal's own colours.
  if (inForce_.attributeKnown && inForce_.attribute != kLightGrey) AppendDefaultColours();
  inUpdate_ = false;
  Flush();
  return valid ? NO_ERROR : ERROR_VIO_INVALID_PARMS;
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
  BeginCall();
  AppendCursorMove(row, column);
  AppendAttribute(*attribute);
  const std::string_view text(characters, count);
  std::size_t cells = 0;
  for (std::size_t i = 0; i < text.size();) {
    const TextCells shown = EncodeTextCells(text.substr(i));
    if (cells + shown.cells > room) break;
    Append(shown.bytes.View());
    cells += shown.cells;
    i += shown.taken;
  }
  // The terminal's cursor follows the glyphs; in the last column it waits to wrap, which the
  // next cursor move must undo.
  inForce_.columnKnown = column + cells < columns_;
  inForce_.column = static_cast<std::uint16_t>(column + cells);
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
  const std::uint16_t bottomRow = static_cast<std::uint16_t>(rows_ - 1);
  if (lines >= rows_) {
    Append(EncodeErase(TerminalErase::kScreen));
    // Every cell is known now: the rows are the terminal's own from here on.
    rowsAbsolute_ = true;
    inForce_.rowKnown = inForce_.columnKnown = false;
  } else if (!rowsAbsolute_) {
    // Line ends on the row the terminal's cursor took for the bottom one: the terminal scrolls
    // where the console does, or moves down where the rows below are on its screen.
    if (inForce_.row < bottomRow) Append(EncodeCursorDown(bottomRow - inForce_.row).View());
    inForce_.row = bottomRow;
    for (std::uint16_t i = 0; i < lines; ++i) Append(EncodeLineEnd());
    inForce_.column = 0;
    inForce_.columnKnown = true;
  } else {
    const bool partOfTheTerminal = terminalRows_ > rows_;
    if (partOfTheTerminal) {
      Append(EncodeScrollRegion(rows_).View());
      inForce_.rowKnown = inForce_.columnKnown = false;
    }
    AppendCursorMove(bottomRow, 0);
    AppendAttribute(cell[1]);
    for (std::uint16_t i = 0; i < lines; ++i) Append(EncodeLineFeed());
    if (partOfTheTerminal) {
      Append(EncodeWholeScrollRegion());
      inForce_.rowKnown = inForce_.columnKnown =
          false;  // a new scroll region sends the cursor home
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

void TerminalVideo::BeginUpdate(UpdateStart start) {
  inUpdate_ = true;
  updateStart_ = start;
}

void TerminalVideo::EndOfProgram() {
  if (outputLength_ > 0) {
    // What the dropped bytes would have set is not in force: the colours and the column are
    // those of the bytes sent before them, which are not known.
    outputLength_ = 0;
    inForce_.attributeKnown = inForce_.columnKnown = false;
  }
  if (!shown_) return;
  AppendDefaultColours();
  if (!inForce_.columnKnown || inForce_.column != 0) {
    Append(EncodeLineEnd());
    inForce_.columnKnown = true;
    inForce_.column = 0;
  }
  Flush();
}

}  // namespace qort
