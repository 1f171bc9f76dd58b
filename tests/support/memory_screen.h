// An in-memory screen and keyboard for tests: a grid of cells (character byte, attribute
// byte), a cursor, a queue of keys, and a record of every call made.
#ifndef QORT_TESTS_SUPPORT_MEMORY_SCREEN_H_
#define QORT_TESTS_SUPPORT_MEMORY_SCREEN_H_

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "platform/kbdcalls.h"
#include "platform/viocalls.h"

namespace qort {

class MemoryScreen final : public VideoSubsystem, public KeyboardSubsystem {
 public:
  // A screen of blanks in `attribute` with the cursor in the upper-left cell.
  explicit MemoryScreen(int columns = 80, int rows = 25, std::uint8_t attribute = 7);

  // Every call fails from now on, as without a screen; keys still come from the queue.
  void SetNoScreen() { noScreen_ = true; }
  // The font's cell height; 0 makes VioGetFont fail.
  void SetFontHeight(int scanLines) { fontHeight_ = scanLines; }
  void SetAlarmAvailable(bool available) { alarmAvailable_ = available; }

  int Columns() const { return columns_; }
  int Rows() const { return rows_; }
  std::uint8_t CharAt(int row, int column) const { return chars_[Index(row, column)]; }
  std::uint8_t AttributeAt(int row, int column) const { return attributes_[Index(row, column)]; }
  void SetCell(int row, int column, std::uint8_t character, std::uint8_t attribute);
  // The row's characters, trailing blanks dropped.
  std::string RowText(int row) const;
  int CursorRow() const { return cursorRow_; }
  int CursorColumn() const { return cursorColumn_; }
  void SetCursor(int row, int column);
  // The shape last set with VioSetCurType, if any.
  bool CursorShapeSet() const { return cursorShapeSet_; }
  const VIOCURSORINFO& CursorShape() const { return cursorShape_; }
  int AlarmCount() const { return alarmCount_; }

  // Keys for KbdCharIn; when the queue is empty KbdCharIn fails.
  void PushKey(std::uint8_t character, std::uint8_t scanCode = 0);
  // One key per byte, scan code 0.
  void PushKeys(std::string_view bytes);
  std::size_t PendingKeys() const { return keys_.size(); }

  // Every call made, one line each, for example "VioWrtCharStrAtt 24 0 0x07 abc",
  // "VioScrollUp 0 0 24 79 1 0x07", "VioSetCurPos 3 0", "VioGetCurPos", "WinAlarm 1 2",
  // "BeginUpdate", "EndScreenLine", "KbdCharIn".
  const std::vector<std::string>& Calls() const { return calls_; }
  // How many calls there were whose line starts with `name` followed by a blank or the end.
  int CountCalls(std::string_view name) const;
  void ClearCalls() { calls_.clear(); }

  QORT_VIDEO_OVERRIDES
  void BeginUpdate(UpdateStart start) override;
  void EndScreenLine() override;
  ApiRet KbdCharIn(KBDKEYINFO* key, std::uint16_t wait, HKbd keyboard) override;

 private:
  std::size_t Index(int row, int column) const {
    return static_cast<std::size_t>(row) * static_cast<std::size_t>(columns_) +
           static_cast<std::size_t>(column);
  }
  bool Inside(int row, int column) const {
    return row >= 0 && row < rows_ && column >= 0 && column < columns_;
  }

  int columns_;
  int rows_;
  std::vector<std::uint8_t> chars_;
  std::vector<std::uint8_t> attributes_;
  int cursorRow_ = 0;
  int cursorColumn_ = 0;
  bool noScreen_ = false;
  int fontHeight_ = 16;
  bool alarmAvailable_ = true;
  bool cursorShapeSet_ = false;
  VIOCURSORINFO cursorShape_{};
  int alarmCount_ = 0;
  std::deque<KBDKEYINFO> keys_;
  std::vector<std::string> calls_;
};

}  // namespace qort

#endif  // QORT_TESTS_SUPPORT_MEMORY_SCREEN_H_
