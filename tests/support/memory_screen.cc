/*
 * Holds the screen as two flat arrays, characters and attributes, stored row after row, and
 * answers the video, alarm and keyboard calls from them and from a queue of keys. A call is
 * recorded in calls_ before anything can refuse it, so refused calls are counted too. The video
 * calls then check that there is a screen, next the position if they take one, and only after that
 * touch cells or cursor. That order matters because Index does no range check of its own.
 */
#include "tests/support/memory_screen.h"

#include <cstdio>

namespace qort {
namespace {

constexpr std::uint8_t kBlank = ' ';

// Always two upper-case digits, so 7 gives "0x07"; the recorded lines can then be compared as
// text.
std::string Hex2(std::uint8_t value) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%02X", value);
  return text;
}

}  // namespace

// Both arrays have one element per cell: 80 by 25 gives 2000, and row 1, column 2 is at 82.
MemoryScreen::MemoryScreen(int columns, int rows, std::uint8_t attribute)
    : columns_(columns),
      rows_(rows),
      chars_(static_cast<std::size_t>(columns * rows), kBlank),
      attributes_(static_cast<std::size_t>(columns * rows), attribute) {}

// The cell must be inside the screen. With 80 columns, column 80 of row 0 would be the first cell
// of row 1.
void MemoryScreen::SetCell(int row, int column, std::uint8_t character, std::uint8_t attribute) {
  chars_[Index(row, column)] = character;
  attributes_[Index(row, column)] = attribute;
}

std::string MemoryScreen::RowText(int row) const {
  std::string text;
  for (int column = 0; column < columns_; ++column) {
    text.push_back(static_cast<char>(CharAt(row, column)));
  }
  // On a row of blanks find_last_not_of gives npos, and adding 1 wraps it to 0, so the whole text
  // is erased. On a row filled to its end the position equals the size, and nothing is erased.
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

void MemoryScreen::SetCursor(int row, int column) {
  cursorRow_ = row;
  cursorColumn_ = column;
}

// The key starts zeroed, so fields other than the character and scan code are 0.
void MemoryScreen::PushKey(std::uint8_t character, std::uint8_t scanCode) {
  KBDKEYINFO key{};
  key.chChar = character;
  key.chScan = scanCode;
  keys_.push_back(key);
}

void MemoryScreen::PushKeys(std::string_view bytes) {
  // The cast keeps bytes from 0x80 up as they are where char is signed.
  for (char byte : bytes) PushKey(static_cast<std::uint8_t>(byte));
}

int MemoryScreen::CountCalls(std::string_view name) const {
  int count = 0;
  for (const std::string& call : calls_) {
    // The match must end at a blank or at the line's end, so "VioSetCur" does not count
    // "VioSetCurPos 3 0". `name` may include arguments: "VioSetCurPos 3" counts that line but not
    // "VioSetCurPos 30 0". A line shorter than `name` fails the comparison, so the index after it
    // stays in range.
    if (call.compare(0, name.size(), name) == 0 &&
        (call.size() == name.size() || call[name.size()] == ' ')) {
      ++count;
    }
  }
  return count;
}

ApiRet MemoryScreen::VioGetFont(VIOFONTINFO* font, HVio /*video*/) {
  calls_.push_back("VioGetFont " + std::to_string(font->cb) + " " + std::to_string(font->type));
  if (noScreen_ || fontHeight_ == 0) return ERROR_VIO_NO_SCREEN;
  font->cxCell = 8;
  font->cyCell = static_cast<std::uint16_t>(fontHeight_);
  return NO_ERROR;
}

ApiRet MemoryScreen::VioSetCurType(const VIOCURSORINFO* cursor, HVio /*video*/) {
  calls_.push_back("VioSetCurType " + std::to_string(cursor->yStart) + " " +
                   std::to_string(cursor->cEnd) + " " + std::to_string(cursor->cx) + " " +
                   std::to_string(cursor->attr));
  if (noScreen_) return ERROR_VIO_NO_SCREEN;
  // Kept only on success, so CursorShapeSet() stays false if every attempt was refused.
  cursorShape_ = *cursor;
  cursorShapeSet_ = true;
  return NO_ERROR;
}

ApiRet MemoryScreen::VioGetMode(VIOMODEINFO* mode, HVio /*video*/) {
  calls_.push_back("VioGetMode " + std::to_string(mode->cb));
  if (noScreen_) return ERROR_VIO_NO_SCREEN;
  // Only the size is filled in; the other fields keep what the caller put there.
  mode->col = static_cast<std::uint16_t>(columns_);
  mode->row = static_cast<std::uint16_t>(rows_);
  return NO_ERROR;
}

ApiRet MemoryScreen::VioGetCurPos(std::uint16_t* row, std::uint16_t* column, HVio /*video*/) {
  calls_.push_back("VioGetCurPos");
  if (noScreen_) return ERROR_VIO_NO_SCREEN;
  *row = static_cast<std::uint16_t>(cursorRow_);
  *column = static_cast<std::uint16_t>(cursorColumn_);
  return NO_ERROR;
}

ApiRet MemoryScreen::VioSetCurPos(std::uint16_t row, std::uint16_t column, HVio /*video*/) {
  calls_.push_back("VioSetCurPos " + std::to_string(row) + " " + std::to_string(column));
  if (noScreen_) return ERROR_VIO_NO_SCREEN;
  // A refused position leaves the cursor where it was.
  if (!Inside(row, column)) return ERROR_VIO_INVALID_PARMS;
  SetCursor(row, column);
  return NO_ERROR;
}

ApiRet MemoryScreen::VioReadCellStr(char* cells, std::uint16_t* length, std::uint16_t row,
                                    std::uint16_t column, HVio /*video*/) {
  calls_.push_back("VioReadCellStr " + std::to_string(*length) + " " + std::to_string(row) + " " +
                   std::to_string(column));
  if (noScreen_) return ERROR_VIO_NO_SCREEN;
  if (!Inside(row, column)) return ERROR_VIO_INVALID_PARMS;
  std::size_t at = Index(row, column);
  std::uint16_t done = 0;
  // `length` is the room in bytes on entry and the bytes filled on return. Cells are copied only
  // as whole pairs, so a room of 5 gives 4. Reading runs on into later rows and stops at the end
  // of the screen: on 80 by 25, a room of 6 from row 24, column 78 gives two cells and a length of
  // 4.
  while (done + 1u < *length && at < chars_.size()) {
    cells[done++] = static_cast<char>(chars_[at]);
    cells[done++] = static_cast<char>(attributes_[at]);
    ++at;
  }
  *length = done;
  return NO_ERROR;
}

ApiRet MemoryScreen::VioWrtCharStrAtt(const char* characters, std::uint16_t count,
                                      std::uint16_t row, std::uint16_t column,
                                      const std::uint8_t* attribute, HVio /*video*/) {
  // The text is taken by count, so it needs no ending null, and it is recorded in full even when
  // the screen's end cuts the write short.
  calls_.push_back("VioWrtCharStrAtt " + std::to_string(row) + " " + std::to_string(column) + " " +
                   Hex2(*attribute) + " " + std::string(characters, count));
  if (noScreen_) return ERROR_VIO_NO_SCREEN;
  if (!Inside(row, column)) return ERROR_VIO_INVALID_PARMS;
  // Consecutive cells, on into the next rows, up to the end of the screen.
  std::size_t at = Index(row, column);
  for (std::uint16_t i = 0; i < count && at < chars_.size(); ++i, ++at) {
    chars_[at] = static_cast<std::uint8_t>(characters[i]);
    attributes_[at] = *attribute;
  }
  return NO_ERROR;
}

ApiRet MemoryScreen::VioScrollUp(std::uint16_t top, std::uint16_t left, std::uint16_t bottom,
                                 std::uint16_t right, std::uint16_t lines, const std::uint8_t* cell,
                                 HVio /*video*/) {
  calls_.push_back("VioScrollUp " + std::to_string(top) + " " + std::to_string(left) + " " +
                   std::to_string(bottom) + " " + std::to_string(right) + " " +
                   std::to_string(lines) + " " + Hex2(cell[1]));
  if (noScreen_) return ERROR_VIO_NO_SCREEN;
  // Edges beyond the screen are pulled in to the last row or column, so a caller may pass a large
  // number for "to the end". A top or left beyond the edge, or beyond its opposite side, is
  // refused instead.
  const int lastRow = bottom < rows_ ? bottom : rows_ - 1;
  const int lastColumn = right < columns_ ? right : columns_ - 1;
  if (top > lastRow || left > lastColumn) return ERROR_VIO_INVALID_PARMS;
  // Going from the top down, each row is read as a source before it is overwritten. With rows 0 to
  // 24 and 1 line, rows 0 to 23 take the rows below them and row 24 is filled with `cell`. When
  // `lines` is at least the height, every row is filled, which clears the area; 0 lines leaves it
  // unchanged.
  for (int row = top; row <= lastRow; ++row) {
    const int source = row + lines;
    for (int column = left; column <= lastColumn; ++column) {
      if (source <= lastRow) {
        SetCell(row, column, CharAt(source, column), AttributeAt(source, column));
      } else {
        SetCell(row, column, cell[0], cell[1]);
      }
    }
  }
  return NO_ERROR;
}

bool MemoryScreen::WinAlarm(HWnd desktop, std::uint32_t style) {
  calls_.push_back("WinAlarm " + std::to_string(desktop) + " " + std::to_string(style));
  if (!alarmAvailable_) return false;
  // Counts only the alarms that were given; a refused one appears in calls_ alone.
  ++alarmCount_;
  return true;
}

// Only recorded: writes reach the cells at once, whether or not an update was begun.
void MemoryScreen::BeginUpdate(UpdateStart /*start*/) {
  calls_.push_back("BeginUpdate");
}

void MemoryScreen::EndScreenLine() {
  calls_.push_back("EndScreenLine");
}

ApiRet MemoryScreen::KbdCharIn(KBDKEYINFO* key, std::uint16_t /*wait*/, HKbd /*keyboard*/) {
  calls_.push_back("KbdCharIn");
  // `wait` is ignored. An empty queue fails at once with a zeroed key, so a test that runs out of
  // keys gets an error instead of hanging.
  if (keys_.empty()) {
    *key = KBDKEYINFO{};
    return ERROR_KBD_NO_KEYBOARD;
  }
  *key = keys_.front();
  keys_.pop_front();
  return NO_ERROR;
}

}  // namespace qort
