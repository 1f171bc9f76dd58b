// The colour console: text straight into the screen's cells in a current attribute, cursor
// tracking on the screen itself, immediate wrap at the window's right edge, scrolling and
// clearing, and the console driver behind StandardInput and StandardOutput.
#ifndef QORT_CONSOLE_CONSOLE_H_
#define QORT_CONSOLE_CONSOLE_H_

#include <cstddef>
#include <cstdint>

#include "platform/text_attribute.h"
#include "services/file_variable.h"

namespace qort {

// The console state, one for the whole program; captured from the screen by
// CaptureConsoleScreen. The window is the whole screen in 0-based screen coordinates, right
// and bottom inclusive.
extern std::uint16_t ScreenColumns;
extern std::uint16_t ScreenRows;
extern std::uint8_t WindowLeft;
extern std::uint8_t WindowTop;
extern std::uint8_t WindowRight;
extern std::uint8_t WindowBottom;
extern TextAttribute CurrentAttribute;
extern TextAttribute StartAttribute;

// The screen update of one write statement. It may reach the console in pieces (a record of
// 128 bytes at a time). It keeps where the text goes on, and the pending run: characters
// accepted but not yet on the screen, and the cell where they begin. It also keeps the bytes
// of a character that the text so far ends inside; the next piece completes it.
struct ScreenUpdate {
  // A run never reaches past the window's right edge; the window is at most 256 columns wide,
  // and a character takes at most 4 bytes a cell.
  static constexpr std::uint32_t kRunCapacity = 1024;
  static constexpr std::size_t kLongestCharacter = 4;  // bytes of a UTF-8 character

  bool active = false;
  std::uint16_t row = 0;
  std::uint16_t column = 0;
  char run[kRunCapacity]{};
  std::uint32_t runLength = 0;
  std::uint16_t runRow = 0;
  std::uint16_t runColumn = 0;
  char partial[kLongestCharacter]{};
  std::size_t partialLength = 0;
};

// What the console keeps from one call to the next besides the window: whether the screen
// has been captured since start-up, whether controls show as glyphs, and the update open.
struct ConsoleScreenState {
  bool captured = false;
  bool controlsAsGlyphs = false;
  ScreenUpdate update;
};
extern ConsoleScreenState ConsoleScreen;

// Binds StandardInput and StandardOutput to the console and installs the break handling.
// The screen itself is captured when the console is first used, not here: a run that shows
// nothing then never opens the terminal.
void ConsoleStartup();
// The screen part of the start-up, in its order: the cursor shape, the screen's size, the
// window, the attribute under the cursor. Runs once, before the first console operation;
// later calls do nothing until ConsoleStartup runs again.
void CaptureConsoleScreen();
// Sets the foreground of the current attribute; above 15 the colour blinks.
void SetForegroundColour(std::uint8_t colour);
// Blanks the window in the current attribute and puts the cursor in its upper-left cell.
void ClearWindow();

// Moves the cursor to a 1-based position in the window; a position outside it is ignored.
void MoveCursor(std::uint8_t column, std::uint8_t row);
// The cursor's 1-based column and row in the window.
std::uint8_t CursorColumn();
std::uint8_t CursorRow();
// Writes `count` bytes at the cursor in the current attribute. BEL, BS, LF and CR are acted
// on. Every other byte shows in the cells the screen gives it: its own glyph in one cell, or,
// with the bytes after it, a character of none, one or two cells (a terminal's UTF-8). A mark
// of no cells goes with the character before it; at the start of a row its bytes show as
// glyphs. A character that does not fit the rest of the row begins the next one.
void DisplayText(const char* characters, std::uint32_t count);
// While set, no byte is acted on: BEL, BS, LF and CR show as their glyphs like any other, so
// that a name, which is data, can neither move the cursor nor ring the bell.
void DisplayControlsAsGlyphs(bool asGlyphs);
// Scrolls the window up one line; the bottom row becomes blanks in the current attribute.
void ScrollWindowUp();
void SoundAlarm();

// The console driver. A write statement is one screen update however many records it fills:
// ConsoleTransfer, for a full record, shows its bytes and keeps the update open (a character
// that the record ends inside waits for the next one); ConsoleWrite, at the end of the
// statement, shows the rest and ends the update; ConsoleClose ends one left open.
void BindToConsole(FileVariable& file);
std::int32_t ConsoleOpen(FileVariable& file);
std::int32_t ConsoleTransfer(FileVariable& file);
std::int32_t ConsoleWrite(FileVariable& file);
std::int32_t ConsoleClose(FileVariable& file);
// The flush entry of a console record open for input: nothing to do.
std::int32_t ConsoleFlushInput(FileVariable& file);

}  // namespace qort

#endif  // QORT_CONSOLE_CONSOLE_H_
