// The screen on the Win32 console: the cells of the console's window through the console's
// own calls. The window, not the whole screen buffer, is the screen: row 0 is the window's
// top row. A printable UTF-8 character shows as itself, any other byte as its code page 437
// glyph (written as Unicode, whatever the console's code page), the attribute byte goes into the
// cell as it is, the cursor is the console's own. Without a console (a detached process, or one
// whose output goes to a file with no console behind it) every call fails and nothing is shown.
#ifndef QORT_PLATFORM_WIN32_CONSOLE_VIDEO_H_
#define QORT_PLATFORM_WIN32_CONSOLE_VIDEO_H_

#include <cstdint>

#include "platform/viocalls.h"

namespace qort {

class ConsoleVideo final : public VideoSubsystem {
 public:
  // True when there is a console to show anything on; opens it on the first call.
  bool Present();

  QORT_VIDEO_OVERRIDES
  // A printable UTF-8 character of the Basic Multilingual Plane in the cells it takes; any
  // other byte in a cell of its own.
  CellMeasure MeasureCharacter(std::string_view text) override;

  // The end of the program, when anything was shown: a cursor inside a line gets the
  // console's line end, so that what follows (the shell's prompt) starts a line of its own,
  // and the cell under the cursor takes the attribute that the console had at start-up. A
  // console drawn on a terminal (wine's) draws that cell last, which leaves the terminal in
  // that attribute for the programs after this one.
  void EndOfProgram();

 private:
  // The window's place in the screen buffer and its size, read afresh: the user may resize
  // or scroll the window meanwhile.
  struct Window {
    std::int16_t left, top;
    std::uint16_t columns, rows;
  };
  bool ReadWindow(Window* window);

  bool openTried_ = false;
  void* output_ = nullptr;             // the console's screen buffer, CONOUT$
  std::uint16_t startAttributes_ = 0;  // the screen buffer's own attribute when it was opened
  bool shown_ = false;                 // a cell or the cursor has changed
  std::uint16_t cellHeight_ = 0;       // the font's, as VioGetFont last read it; 0: not read
  bool alarmLookedUp_ = false;
  void (*messageBeep_)() = nullptr;  // USER32's MessageBeep, once bound; null when it cannot be
};

}  // namespace qort

#endif  // QORT_PLATFORM_WIN32_CONSOLE_VIDEO_H_
