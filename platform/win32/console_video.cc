#include "platform/win32/console_video.h"

#include <windows.h>

#include <algorithm>
#include <string_view>

#include "platform/cp437.h"
#include "platform/text_cells.h"
#include "platform/win32/console_handle.h"
#include "platform/win32/win32_signals.h"

namespace qort {
namespace {

constexpr ApiRet kNoScreen = ERROR_VIO_NO_SCREEN;
constexpr ApiRet kInvalid = ERROR_VIO_INVALID_PARMS;
constexpr std::uint16_t kOneCellLength = 2;  // character, attribute
constexpr DWORD kMostCellsAtOnce = 256;
// A cursor that fills its cell; the console takes its size in percent of the cell.
constexpr DWORD kFullCursorPercent = 100;
constexpr std::uint16_t kCursorHidden = 0xFFFF;  // VIOCURSORINFO attribute of an unseen cursor
constexpr WCHAR kLineEnd[] = L"\r\n";
constexpr DWORD kLineEndLength = 2;

HANDLE Handle(void* handle) {
  return static_cast<HANDLE>(handle);
}

// The byte whose glyph the console shows; a character that no byte shows reads as a blank.
char ByteOfCell(WCHAR character) {
  const int byte = Cp437ByteOfGlyph(character);
  return static_cast<char>(byte < 0 ? ' ' : byte);
}

}  // namespace

bool ConsoleVideo::Present() {
  if (!openTried_) {
    openTried_ = true;
    output_ = OpenConsole("CONOUT$");
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (output_ != nullptr && !GetConsoleScreenBufferInfo(Handle(output_), &info)) {
      CloseHandle(Handle(output_));
      output_ = nullptr;
    } else if (output_ != nullptr) {
      startAttributes_ = info.wAttributes;
    }
  }
  return output_ != nullptr;
}

bool ConsoleVideo::ReadWindow(Window* window) {
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (!Present() || !GetConsoleScreenBufferInfo(Handle(output_), &info)) return false;
  window->left = info.srWindow.Left;
  window->top = info.srWindow.Top;
  window->columns = static_cast<std::uint16_t>(info.srWindow.Right - info.srWindow.Left + 1);
  window->rows = static_cast<std::uint16_t>(info.srWindow.Bottom - info.srWindow.Top + 1);
  return true;
}

ApiRet ConsoleVideo::VioGetFont(VIOFONTINFO* font, HVio /*video*/) {
  if (!Present()) return kNoScreen;
  CONSOLE_FONT_INFO info;
  if (!GetCurrentConsoleFont(Handle(output_), FALSE, &info) || info.dwFontSize.Y <= 0) {
    return kInvalid;  // no font to read: the cursor shape stays as the user has it
  }
  font->cxCell = static_cast<std::uint16_t>(info.dwFontSize.X);
  font->cyCell = static_cast<std::uint16_t>(info.dwFontSize.Y);
  cellHeight_ = font->cyCell;
  return NO_ERROR;
}

ApiRet ConsoleVideo::VioSetCurType(const VIOCURSORINFO* cursor, HVio /*video*/) {
  if (!Present()) return kNoScreen;
  // The console sizes its cursor in percent of the cell. The scan lines are counted in the
  // cell height that the caller has just read with VioGetFont; it is read here only if not.
  std::uint16_t cellHeight = cellHeight_;
  if (cellHeight == 0) {
    VIOFONTINFO font{};
    if (VioGetFont(&font, kVideoHandle) != NO_ERROR) return kInvalid;
    cellHeight = font.cyCell;
  }
  if (cursor->cEnd < cursor->yStart) return kInvalid;
  const DWORD lines = static_cast<DWORD>(cursor->cEnd - cursor->yStart + 1);
  CONSOLE_CURSOR_INFO info;
  info.dwSize = std::clamp<DWORD>(lines * kFullCursorPercent / cellHeight, 1, kFullCursorPercent);
  info.bVisible = cursor->attr != kCursorHidden;
  return SetConsoleCursorInfo(Handle(output_), &info) ? NO_ERROR : kInvalid;
}

ApiRet ConsoleVideo::VioGetMode(VIOMODEINFO* mode, HVio /*video*/) {
  Window window;
  if (!ReadWindow(&window)) return kNoScreen;
  mode->col = window.columns;
  mode->row = window.rows;
  return NO_ERROR;
}

ApiRet ConsoleVideo::VioGetCurPos(std::uint16_t* row, std::uint16_t* column, HVio /*video*/) {
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (!Present() || !GetConsoleScreenBufferInfo(Handle(output_), &info)) return kNoScreen;
  // A cursor outside the window (scrolled away) counts as at its nearest edge.
  const int x = info.dwCursorPosition.X - info.srWindow.Left;
  const int y = info.dwCursorPosition.Y - info.srWindow.Top;
  *column = static_cast<std::uint16_t>(std::clamp(x, 0, info.srWindow.Right - info.srWindow.Left));
  *row = static_cast<std::uint16_t>(std::clamp(y, 0, info.srWindow.Bottom - info.srWindow.Top));
  return NO_ERROR;
}

ApiRet ConsoleVideo::VioSetCurPos(std::uint16_t row, std::uint16_t column, HVio /*video*/) {
  Window window;
  if (!ReadWindow(&window)) return kNoScreen;
  if (row >= window.rows || column >= window.columns) return kInvalid;
  const COORD at{static_cast<SHORT>(window.left + column), static_cast<SHORT>(window.top + row)};
  const ApiRet result = SetConsoleCursorPosition(Handle(output_), at) ? NO_ERROR : kInvalid;
  if (result == NO_ERROR) shown_ = true;
  // Every display call ends here: Ctrl-C typed while the console was drawing arrives now.
  TakePendingSignal();
  return result;
}

ApiRet ConsoleVideo::VioReadCellStr(char* cells, std::uint16_t* length, std::uint16_t row,
                                    std::uint16_t column, HVio /*video*/) {
  Window window;
  if (!ReadWindow(&window)) return kNoScreen;
  if (row >= window.rows || column >= window.columns) return kInvalid;
  const DWORD wanted = std::min<DWORD>(*length / kOneCellLength, kMostCellsAtOnce);
  WCHAR characters[kMostCellsAtOnce];
  WORD attributes[kMostCellsAtOnce];
  const COORD at{static_cast<SHORT>(window.left + column), static_cast<SHORT>(window.top + row)};
  DWORD read = 0;
  DWORD attributesRead = 0;
  if (!ReadConsoleOutputCharacterW(Handle(output_), characters, wanted, at, &read) ||
      !ReadConsoleOutputAttribute(Handle(output_), attributes, wanted, at, &attributesRead)) {
    *length = 0;
    return kInvalid;
  }
  const DWORD cellsRead = std::min(read, attributesRead);
  for (DWORD i = 0; i < cellsRead; ++i) {
    cells[kOneCellLength * i] = ByteOfCell(characters[i]);
    cells[kOneCellLength * i + 1] = static_cast<char>(attributes[i] & 0xFF);
  }
  *length = static_cast<std::uint16_t>(cellsRead * kOneCellLength);
  return NO_ERROR;
}

ApiRet ConsoleVideo::VioWrtCharStrAtt(const char* characters, std::uint16_t count,
                                      std::uint16_t row, std::uint16_t column,
                                      const std::uint8_t* attribute, HVio /*video*/) {
  Window window;
  if (!ReadWindow(&window)) return kNoScreen;
  if (row >= window.rows || column >= window.columns) return kInvalid;
  shown_ = true;
  // In pieces: the characters and attributes of one piece in one call each. A printable
  // UTF-8 character shows as itself, any other byte as its glyph.
  const std::string_view text(characters, count);
  unsigned cell = column;
  for (std::size_t done = 0; done < text.size();) {
    WCHAR glyphs[kMostCellsAtOnce];
    WORD attributes[kMostCellsAtOnce];
    DWORD glyphCount = 0;
    DWORD cellCount = 0;
    while (done < text.size() && cellCount + 2 <= kMostCellsAtOnce) {
      const CellMeasure measure = MeasureCharacter(text.substr(done));
      if (measure.taken == 1) {
        glyphs[glyphCount++] =
            static_cast<WCHAR>(Cp437Glyph(static_cast<std::uint8_t>(text[done])));
      } else {
        MultiByteToWideChar(CP_UTF8, 0, text.data() + done, static_cast<int>(measure.taken),
                            &glyphs[glyphCount++], 1);
      }
      for (std::size_t i = 0; i < measure.cells; ++i) attributes[cellCount++] = *attribute;
      done += measure.taken;
    }
    // The console goes on in the next row at the right edge, as the cells do.
    const unsigned place = (window.left + cell) % 0x10000u;
    const COORD at{static_cast<SHORT>(place), static_cast<SHORT>(window.top + row)};
    DWORD written = 0;
    if (!WriteConsoleOutputCharacterW(Handle(output_), glyphs, glyphCount, at, &written) ||
        !WriteConsoleOutputAttribute(Handle(output_), attributes, cellCount, at, &written)) {
      return kInvalid;
    }
    cell += cellCount;
  }
  return NO_ERROR;
}

CellMeasure ConsoleVideo::MeasureCharacter(std::string_view text) {
  // A character of the Basic Multilingual Plane is one UTF-16 unit, as a console cell holds
  // it; one beyond it (4 bytes of UTF-8) shows as the glyphs of its bytes, and so does a mark
  // of no cells, which a console cell cannot share with the character before it.
  constexpr std::size_t kLongestOneUnitCharacter = 3;
  const CellMeasure measure = MeasureTextCharacter(text);
  return measure.taken <= kLongestOneUnitCharacter && measure.cells > 0 ? measure : CellMeasure{};
}

ApiRet ConsoleVideo::VioScrollUp(std::uint16_t top, std::uint16_t left, std::uint16_t bottom,
                                 std::uint16_t right, std::uint16_t lines, const std::uint8_t* cell,
                                 HVio /*video*/) {
  Window window;
  if (!ReadWindow(&window)) return kNoScreen;
  if (top >= window.rows || left >= window.columns || bottom < top || right < left) {
    return kInvalid;
  }
  // A rectangle beyond the window ends at its edge.
  bottom = std::min<std::uint16_t>(bottom, window.rows - 1);
  right = std::min<std::uint16_t>(right, window.columns - 1);
  const SMALL_RECT rectangle{
      static_cast<SHORT>(window.left + left), static_cast<SHORT>(window.top + top),
      static_cast<SHORT>(window.left + right), static_cast<SHORT>(window.top + bottom)};
  shown_ = true;
  CHAR_INFO fill;
  fill.Char.UnicodeChar = static_cast<WCHAR>(Cp437Glyph(cell[0]));
  fill.Attributes = cell[1];
  const unsigned height = bottom - top + 1u;
  if (lines >= height) {
    // All of it freed: each row takes the fill cell.
    const DWORD width = right - left + 1u;
    for (SHORT y = rectangle.Top; y <= rectangle.Bottom; ++y) {
      const COORD start{rectangle.Left, y};
      DWORD filled = 0;
      if (!FillConsoleOutputCharacterW(Handle(output_), fill.Char.UnicodeChar, width, start,
                                       &filled) ||
          !FillConsoleOutputAttribute(Handle(output_), fill.Attributes, width, start, &filled)) {
        return kInvalid;
      }
    }
    return NO_ERROR;
  }
  SMALL_RECT moved = rectangle;
  moved.Top = static_cast<SHORT>(rectangle.Top + lines);
  const COORD destination{rectangle.Left, rectangle.Top};
  return ScrollConsoleScreenBufferW(Handle(output_), &moved, &rectangle, destination, &fill)
             ? NO_ERROR
             : kInvalid;
}

void ConsoleVideo::EndOfProgram() {
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (!shown_ || !GetConsoleScreenBufferInfo(Handle(output_), &info)) return;
  if (info.dwCursorPosition.X != 0) {
    // The line end as the console makes it: on the buffer's last row it scrolls the buffer,
    // elsewhere the window follows the cursor down. Processed output makes CR LF a line end.
    DWORD mode = 0;
    const bool unprocessed =
        GetConsoleMode(Handle(output_), &mode) && (mode & ENABLE_PROCESSED_OUTPUT) == 0;
    if (unprocessed) SetConsoleMode(Handle(output_), mode | ENABLE_PROCESSED_OUTPUT);
    DWORD written = 0;
    WriteConsoleW(Handle(output_), kLineEnd, kLineEndLength, &written, nullptr);
    if (unprocessed) SetConsoleMode(Handle(output_), mode);
    if (!GetConsoleScreenBufferInfo(Handle(output_), &info)) return;
  }
  DWORD written = 0;
  WriteConsoleOutputAttribute(Handle(output_), &startAttributes_, 1, info.dwCursorPosition,
                              &written);
}

bool ConsoleVideo::WinAlarm(HWnd /*desktop*/, std::uint32_t /*style*/) {
  // USER32 is bound at the first alarm, not imported: loading it at every start, for an alarm
  // that most runs never sound, made the start of qort.exe half as slow again.
  if (!alarmLookedUp_) {
    alarmLookedUp_ = true;
    const HMODULE user32 = LoadLibraryExW(L"user32.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (user32 != nullptr) {
      messageBeep_ = reinterpret_cast<void (*)()>(GetProcAddress(user32, "MessageBeep"));
    }
  }
  if (messageBeep_ == nullptr) return false;
  using MessageBeepCall = BOOL(WINAPI*)(UINT);
  return reinterpret_cast<MessageBeepCall>(messageBeep_)(MB_ICONHAND) != FALSE;
}

}  // namespace qort
