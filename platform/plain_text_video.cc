#include "platform/plain_text_video.h"

#include "platform/text_cells.h"

namespace qort {
namespace {

constexpr char kLineEnd = '\n';
constexpr char kBlank = ' ';
}  // namespace

ApiRet PlainTextVideo::VioGetFont(VIOFONTINFO* /*font*/, HVio /*video*/) {
  return ERROR_VIO_INVALID_PARMS;  // no font, so no cursor shape either
}

ApiRet PlainTextVideo::VioSetCurType(const VIOCURSORINFO* /*cursor*/, HVio /*video*/) {
  return ERROR_VIO_INVALID_PARMS;
}

ApiRet PlainTextVideo::VioGetMode(VIOMODEINFO* mode, HVio /*video*/) {
  mode->col = kColumns;
  mode->row = kRows;
  return NO_ERROR;
}

ApiRet PlainTextVideo::VioGetCurPos(std::uint16_t* row, std::uint16_t* column, HVio /*video*/) {
  *row = cursorRow_;
  *column = cursorColumn_;
  return NO_ERROR;
}

ApiRet PlainTextVideo::VioSetCurPos(std::uint16_t row, std::uint16_t column, HVio /*video*/) {
  if (row >= kRows || column >= kColumns) return ERROR_VIO_INVALID_PARMS;
  cursorRow_ = row;
  cursorColumn_ = column;
  // The line ends of the update leave with it; blanks wait for text that needs them.
  if (row > textRow_) MoveTo(row, 0, 0);
  Flush();
  return NO_ERROR;
}

ApiRet PlainTextVideo::VioReadCellStr(char* /*cells*/, std::uint16_t* length, std::uint16_t,
                                      std::uint16_t, HVio /*video*/) {
  *length = 0;  // no cells to read: the console starts in light grey
  return ERROR_VIO_INVALID_PARMS;
}

ApiRet PlainTextVideo::VioWrtCharStrAtt(const char* characters, std::uint16_t count,
                                        std::uint16_t row, std::uint16_t column,
                                        const std::uint8_t* /*attribute*/, HVio /*video*/) {
  if (row >= kRows || column >= kColumns) return ERROR_VIO_INVALID_PARMS;
  if (count == 0) return NO_ERROR;
  const std::string_view text(characters, count);
  MoveTo(row, column, MeasureTextCharacter(text).cells);
  // The characters the terminal shows: a printable UTF-8 character as it is written, any other
  // byte as its glyph.
  std::size_t cells = 0;
  for (std::size_t i = 0; i < text.size();) {
    const TextCells shown = EncodeTextCells(text.substr(i));
    Append(shown.taken > 1 ? text.substr(i, shown.taken) : shown.bytes.View());
    cells += shown.cells;
    i += shown.taken;
  }
  lineOpen_ = true;
  // Text that reaches the right edge goes on in the next row: the same line.
  const std::size_t end = static_cast<std::size_t>(textColumn_) + cells;
  textRow_ += static_cast<int>(end / kColumns);
  textColumn_ = static_cast<std::uint16_t>(end % kColumns);
  return NO_ERROR;
}

ApiRet PlainTextVideo::VioScrollUp(std::uint16_t /*top*/, std::uint16_t /*left*/,
                                   std::uint16_t /*bottom*/, std::uint16_t /*right*/,
                                   std::uint16_t lines, const std::uint8_t* /*cell*/,
                                   HVio /*video*/) {
  if (lines >= kRows) {
    // A cleared screen starts at the top: the text goes on at the start of a line, and the
    // page keeps its empty lines.
    if (lineOpen_) Append({&kLineEnd, 1});
    lineOpen_ = false;
    page_ = true;
    textRow_ = 0;
    textColumn_ = 0;
  } else {
    textRow_ -= lines;
  }
  return NO_ERROR;
}

// Plain text has no bell.
bool PlainTextVideo::WinAlarm(HWnd /*desktop*/, std::uint32_t /*style*/) {
  return false;
}

void PlainTextVideo::FinishLine() {
  Flush();
  if (!lineOpen_) return;
  lineOpen_ = false;
  output_.Write(&kLineEnd, 1);
}

void PlainTextVideo::MoveTo(int row, std::uint16_t column, std::size_t firstCells) {
  if (row == textRow_ + 1 && column == 0 && lineOpen_ && textColumn_ + firstCells > kColumns) {
    // The console began the next row with a character too wide for the rest of this one.
    textRow_ = row;
    textColumn_ = 0;
    return;
  }
  if (row != textRow_) {
    // Above the text (the console never moves there) a stream cannot go back: a new line.
    // Below a screen's text an empty line only spaces it out: one line end at most.
    int lineEnds = row > textRow_ && page_ ? row - textRow_ : (lineOpen_ ? 1 : 0);
    for (int i = 0; i < lineEnds; ++i) Append({&kLineEnd, 1});
    if (lineEnds > 0) lineOpen_ = false;
    textRow_ = row;
    textColumn_ = 0;
  }
  while (textColumn_ < column) {
    Append({&kBlank, 1});
    lineOpen_ = true;
    ++textColumn_;
  }
  // Back over text already written (a carriage return): a stream cannot overwrite it, and
  // the text goes on behind it.
  textColumn_ = column;
}

void PlainTextVideo::Append(std::string_view bytes) {
  if (outputLength_ + bytes.size() > kOutputCapacity) Flush();
  for (char byte : bytes) pending_[outputLength_++] = byte;
}

void PlainTextVideo::Flush() {
  if (outputLength_ == 0) return;
  output_.Write(pending_, outputLength_);
  outputLength_ = 0;
}

}  // namespace qort
