// The video calls through which the console puts text into the screen's cells. They keep
// their OS/2 names and contract (video handle 0, return code 0 for success). The
// implementations behind the interface: the controlling terminal (posix/terminal_video.h),
// the Win32 console (win32/console_video.h), plain text without either (plain_text_video.h)
// and an in-memory screen of cells for tests (tests/support/memory_screen.h).
#ifndef QORT_PLATFORM_VIOCALLS_H_
#define QORT_PLATFORM_VIOCALLS_H_

#include <cstdint>
#include <string_view>

#include "platform/doscalls.h"
#include "platform/text_cells.h"

namespace qort {

using HVio = std::uint16_t;
using HWnd = std::uint32_t;

inline constexpr HVio kVideoHandle = 0;

// VioGetFont request type: the font in use.
inline constexpr std::uint16_t VGFI_GETCURFONT = 0;
// VIOCURSORINFO attribute: a visible cursor.
inline constexpr std::uint16_t kCursorVisible = 0;

// WinAlarm.
// <windows.h> defines HWND_DESKTOP as a macro (a null window handle): a file that includes it
// first keeps the macro, and the constant is declared here all the same.
#pragma push_macro("HWND_DESKTOP")
#undef HWND_DESKTOP
inline constexpr HWnd HWND_DESKTOP = 1;
#pragma pop_macro("HWND_DESKTOP")
inline constexpr std::uint32_t WA_ERROR = 2;

// Failure codes of the video layer.
inline constexpr ApiRet ERROR_VIO_INVALID_PARMS = 421;
inline constexpr ApiRet ERROR_VIO_NO_SCREEN = 436;  // no terminal to show anything on

struct VIOFONTINFO {
  std::uint16_t cb;  // 14
  std::uint16_t type;
  std::uint16_t cxCell;
  std::uint16_t cyCell;  // cell height in scan lines
  std::uint16_t pbDataOffset;
  std::uint16_t pbDataSelector;
  std::uint16_t cbData;
};
static_assert(sizeof(VIOFONTINFO) == 14);

struct VIOCURSORINFO {
  std::uint16_t yStart;
  std::uint16_t cEnd;
  std::uint16_t cx;
  std::uint16_t attr;
};

#pragma pack(push, 1)
struct VIOMODEINFO {
  std::uint16_t cb;  // 34
  std::uint8_t fbType;
  std::uint8_t color;
  std::uint16_t col;  // text columns
  std::uint16_t row;  // text rows
  std::uint16_t hres;
  std::uint16_t vres;
  std::uint8_t fmt_ID;
  std::uint8_t attrib;
  std::uint32_t buf_addr;
  std::uint32_t buf_length;
  std::uint32_t full_length;
  std::uint32_t partial_length;
  std::uint32_t ext_data_addr;
};
#pragma pack(pop)
static_assert(sizeof(VIOMODEINFO) == 34);

// Where the cells of a screen update are placed from.
enum class UpdateStart : std::uint8_t {
  kAtCursor,     // at the cursor as it stands: the cells depend on its position
  kAtLineStart,  // at the start of a line or at a clear: the cells are the same on any row
};

// Every call of the screen, once: its result, its name, its parameters and the names they are
// passed on by. The interface, its free functions and each implementation's declarations
// (QORT_VIDEO_OVERRIDES) are made from it. Rows and columns are 0-based screen coordinates.
//   VioReadCellStr reads *length bytes of cells (character, attribute, ...) from the position
//     on.
//   VioWrtCharStrAtt puts the characters into consecutive cells as glyphs in *attribute; no
//     control code is acted on and the cursor stays.
//   VioScrollUp moves the rectangle's content up by `lines`; the freed lines take the fill
//     cell (character, attribute).
//   WinAlarm sounds the error alarm; false when the windowing library cannot be used.
// clang-format off
#define QORT_VIDEO_CALLS(CALL)                                                                 \
  CALL(ApiRet, VioGetFont, (VIOFONTINFO* font, HVio video), (font, video))                    \
  CALL(ApiRet, VioSetCurType, (const VIOCURSORINFO* cursor, HVio video), (cursor, video))     \
  CALL(ApiRet, VioGetMode, (VIOMODEINFO* mode, HVio video), (mode, video))                    \
  CALL(ApiRet, VioGetCurPos, (std::uint16_t* row, std::uint16_t* column, HVio video),         \
       (row, column, video))                                                                  \
  CALL(ApiRet, VioSetCurPos, (std::uint16_t row, std::uint16_t column, HVio video),           \
       (row, column, video))                                                                  \
  CALL(ApiRet, VioReadCellStr,                                                                \
       (char* cells, std::uint16_t* length, std::uint16_t row, std::uint16_t column,          \
        HVio video),                                                                          \
       (cells, length, row, column, video))                                                   \
  CALL(ApiRet, VioWrtCharStrAtt,                                                              \
       (const char* characters, std::uint16_t count, std::uint16_t row, std::uint16_t column, \
        const std::uint8_t* attribute, HVio video),                                           \
       (characters, count, row, column, attribute, video))                                    \
  CALL(ApiRet, VioScrollUp,                                                                   \
       (std::uint16_t top, std::uint16_t left, std::uint16_t bottom, std::uint16_t right,     \
        std::uint16_t lines, const std::uint8_t* cell, HVio video),                           \
       (top, left, bottom, right, lines, cell, video))                                        \
  CALL(bool, WinAlarm, (HWnd desktop, std::uint32_t style), (desktop, style))
// clang-format on

// What an implementation of the screen declares in its class: every call.
#define QORT_VIDEO_OVERRIDES QORT_VIDEO_CALLS(QORT_DECLARE_OVERRIDING_CALL)

// One implementation of the screen.
class VideoSubsystem {
 public:
  virtual ~VideoSubsystem() = default;

  QORT_VIDEO_CALLS(QORT_DECLARE_ABSTRACT_CALL)

  // Not a system call: the console announces that a screen update begins and ends with the
  // next VioSetCurPos. `start` tells whether what it shows depends on where the cursor is at
  // the start (text at the cursor) or not (text that starts a line with a carriage return, a
  // clear). An implementation that must ask its screen for the cursor (a terminal) asks only
  // for a cursor read inside an update whose cells depend on it. So start-up, which reads the
  // cursor without showing anything, and every screen that starts a line cause no question.
  // It may hold the update's output back until the cursor is set. Nothing by default.
  virtual void BeginUpdate(UpdateStart /*start*/) {}

  // Not a system call: the first character of `text` (not empty) and the cells it takes on
  // this screen, so that the console places what follows it where the screen shows it. A
  // screen of code page 437 cells shows each byte in a cell of its own; a terminal shows a
  // printable UTF-8 character as itself (MeasureTextCharacter).
  virtual CellMeasure MeasureCharacter(std::string_view /*text*/) { return CellMeasure{}; }

  // Not a system call: text that is not the console's (a failure report) is about to go
  // where the screen is shown. A screen whose text ended inside a line ends it and puts its
  // own colours back, so that the text starts a line of its own; it knows where its text
  // ended, so it asks nothing. Nothing when nothing was shown. Async-signal-safe: a report
  // from a signal handler calls it.
  virtual void EndScreenLine() {}
};

// Makes `video` the one every call below reaches (null: none, every call fails). It must
// outlive its use.
void InstallVideoSubsystem(VideoSubsystem* video);
VideoSubsystem& InstalledVideoSubsystem();

#define QORT_FORWARD_TO_VIDEO_SUBSYSTEM(result, name, parameters, arguments) \
  inline result name parameters {                                            \
    return InstalledVideoSubsystem().name arguments;                         \
  }
QORT_VIDEO_CALLS(QORT_FORWARD_TO_VIDEO_SUBSYSTEM)
#undef QORT_FORWARD_TO_VIDEO_SUBSYSTEM

inline void BeginScreenUpdate(UpdateStart start) {
  InstalledVideoSubsystem().BeginUpdate(start);
}
inline CellMeasure MeasureScreenCharacter(std::string_view text) {
  return InstalledVideoSubsystem().MeasureCharacter(text);
}
inline void EndScreenLine() {
  InstalledVideoSubsystem().EndScreenLine();
}

}  // namespace qort

#endif  // QORT_PLATFORM_VIOCALLS_H_
