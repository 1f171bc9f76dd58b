#include "console/console.h"

#include "console/break_check.h"
#include "console/keyboard_input.h"
#include "platform/viocalls.h"

namespace qort {

std::uint16_t ScreenColumns = 0;
std::uint16_t ScreenRows = 0;
std::uint8_t WindowLeft = 0;
std::uint8_t WindowTop = 0;
std::uint8_t WindowRight = 0;
std::uint8_t WindowBottom = 0;
TextAttribute CurrentAttribute = kLightGrey;
TextAttribute StartAttribute = 0;

namespace {

constexpr std::uint16_t kFontInfoSize = sizeof(VIOFONTINFO);
constexpr std::uint16_t kModeInfoSize = sizeof(VIOMODEINFO);
constexpr std::uint16_t kUnderlineThickness = 2;  // scan lines at the bottom of the cell
constexpr std::uint16_t kCursorWidth = 1;
constexpr std::uint16_t kOneCellLength = 2;  // character and attribute
constexpr std::uint8_t kBlankCharacter = ' ';
constexpr std::uint8_t kHighestPlainColour = 15;
constexpr std::int32_t kConsoleHandle = -1;  // the console uses no system handle
// A run never reaches past the window's right edge; the window is at most 256 columns wide.
constexpr std::uint32_t kRunCapacity = 256;

constexpr char kBell = 7;
constexpr char kBackspace = 8;
constexpr char kLineFeed = 10;
constexpr char kCarriageReturn = 13;

bool screenCaptured = false;

}  // namespace

void ConsoleStartup() {
  screenCaptured = false;
  // 5, 6. The standard records go to the console from now on.
  BindToConsole(StandardInput);
  OpenFileForInput(StandardInput);
  BindToConsole(StandardOutput);
  OpenFileForOutput(StandardOutput);
  // 7, 8. Break handling.
  InstallBreakCheck();
  InstallInterruptHook();
}

void ResetConsoleForTests() {
  screenCaptured = false;
  ScreenColumns = ScreenRows = 0;
  WindowLeft = WindowTop = WindowRight = WindowBottom = 0;
  CurrentAttribute = kLightGrey;
  StartAttribute = 0;
  PendingScanCode = 0;
  EndOfFileKeyEnabled = false;
  BreakCheckEnabled = true;
  BreakCheckHook = nullptr;
  PreviousBreakCheck = nullptr;
  if (PreviousExceptionHook != kExceptionHookNotInstalled && ExceptionHook == InterruptHook) {
    ExceptionHook = reinterpret_cast<ExceptionHookFunction>(PreviousExceptionHook);
  }
  PreviousExceptionHook = kExceptionHookNotInstalled;
}

void CaptureConsoleScreen() {
  if (screenCaptured) return;
  screenCaptured = true;
  // 1. An underline cursor two scan lines thick, when the font can be read.
  VIOFONTINFO font{};
  font.cb = kFontInfoSize;
  font.type = VGFI_GETCURFONT;
  if (VioGetFont(&font, kVideoHandle) == NO_ERROR) {
    VIOCURSORINFO cursor{};
    cursor.yStart = static_cast<std::uint16_t>(font.cyCell - kUnderlineThickness);
    cursor.cEnd = static_cast<std::uint16_t>(font.cyCell - 1);
    cursor.cx = kCursorWidth;
    cursor.attr = kCursorVisible;
    VioSetCurType(&cursor, kVideoHandle);
  }
  // 2. The screen size.
  VIOMODEINFO mode{};
  mode.cb = kModeInfoSize;
  if (VioGetMode(&mode, kVideoHandle) == NO_ERROR) {
    ScreenColumns = mode.col;
    ScreenRows = mode.row;
  }
  // 3. The window: the whole screen.
  WindowLeft = 0;
  WindowTop = 0;
  WindowRight = static_cast<std::uint8_t>(ScreenColumns - 1);
  WindowBottom = static_cast<std::uint8_t>(ScreenRows - 1);
  // 4. The attribute of the cell under the cursor; a screen that cannot report it gives
  // light grey on black.
  const std::uint8_t column = CursorColumn();
  const std::uint8_t row = CursorRow();
  char cell[kOneCellLength] = {static_cast<char>(kBlankCharacter), static_cast<char>(kLightGrey)};
  std::uint16_t length = kOneCellLength;
  const ApiRet read =
      VioReadCellStr(cell, &length, static_cast<std::uint16_t>(WindowTop + row - 1),
                     static_cast<std::uint16_t>(WindowLeft + column - 1), kVideoHandle);
  StartAttribute = read == NO_ERROR && length == kOneCellLength
                       ? static_cast<TextAttribute>(cell[1])
                       : kLightGrey;
  CurrentAttribute = StartAttribute;
}

void SetForegroundColour(std::uint8_t colour) {
  CaptureConsoleScreen();
  if (colour > kHighestPlainColour) colour = (colour & kForegroundBits) | kBlinkBit;
  CurrentAttribute = static_cast<TextAttribute>((CurrentAttribute & kBackgroundBits) | colour);
}

void ClearWindow() {
  CaptureConsoleScreen();
  BeginScreenUpdate(UpdateStart::kAtLineStart);
  const std::uint8_t fill[kOneCellLength] = {kBlankCharacter, CurrentAttribute};
  VioScrollUp(WindowTop, WindowLeft, WindowBottom, WindowRight,
              static_cast<std::uint16_t>(WindowBottom - WindowTop + 1), fill, kVideoHandle);
  MoveCursor(1, 1);
}

void MoveCursor(std::uint8_t column, std::uint8_t row) {
  CaptureConsoleScreen();
  if (column == 0 || row == 0) return;
  const unsigned x = WindowLeft + column - 1u;
  const unsigned y = WindowTop + row - 1u;
  if (x <= WindowRight && y <= WindowBottom) {
    VioSetCurPos(static_cast<std::uint16_t>(y), static_cast<std::uint16_t>(x), kVideoHandle);
  }
}

std::uint8_t CursorColumn() {
  CaptureConsoleScreen();
  std::uint16_t row = 0, column = 0;
  VioGetCurPos(&row, &column, kVideoHandle);
  return static_cast<std::uint8_t>(column - WindowLeft + 1);
}

std::uint8_t CursorRow() {
  CaptureConsoleScreen();
  std::uint16_t row = 0, column = 0;
  VioGetCurPos(&row, &column, kVideoHandle);
  return static_cast<std::uint8_t>(row - WindowTop + 1);
}

namespace {

// The pending run of one DisplayText call: characters accepted but not yet on the screen,
// and the cell where they begin.
class PendingRun {
 public:
  PendingRun(std::uint16_t row, std::uint16_t column) : row_(row), column_(column) {}
  void Append(char character) { characters_[length_++] = character; }
  // Puts the run on the screen with one call, if it holds anything; the next run begins at
  // the given write position.
  void WriteAndBeginAt(std::uint16_t row, std::uint16_t column) {
    if (length_ > 0) {
      VioWrtCharStrAtt(characters_, static_cast<std::uint16_t>(length_), row_, column_,
                       &CurrentAttribute, kVideoHandle);
      length_ = 0;
    }
    row_ = row;
    column_ = column;
  }

 private:
  char characters_[kRunCapacity];
  std::uint32_t length_ = 0;
  std::uint16_t row_;
  std::uint16_t column_;
};

// Text whose first placed cell or move comes after a carriage return shows the same on
// whatever column and row the cursor starts; a bell places nothing.
UpdateStart StartOf(const char* characters, std::uint32_t count) {
  for (std::uint32_t i = 0; i < count; ++i) {
    if (characters[i] == kBell) continue;
    return characters[i] == kCarriageReturn ? UpdateStart::kAtLineStart : UpdateStart::kAtCursor;
  }
  return UpdateStart::kAtLineStart;
}

}  // namespace

void DisplayText(const char* characters, std::uint32_t count) {
  CaptureConsoleScreen();
  BeginScreenUpdate(StartOf(characters, count));
  std::uint16_t row = 0, column = 0;
  VioGetCurPos(&row, &column, kVideoHandle);
  PendingRun run(row, column);
  for (std::uint32_t i = 0; i < count; ++i) {
    const char byte = characters[i];
    switch (byte) {
      case kLineFeed:
        run.WriteAndBeginAt(row, column);
        if (row < WindowBottom) {
          ++row;
        } else {
          ScrollWindowUp();
        }
        break;
      case kCarriageReturn:
        run.WriteAndBeginAt(row, column);
        column = WindowLeft;
        break;
      case kBackspace:
        run.WriteAndBeginAt(row, column);
        if (column > WindowLeft) --column;
        break;
      case kBell:
        // The run goes on across the bell.
        SoundAlarm();
        continue;
      default:
        run.Append(byte);
        ++column;
        if (column <= WindowRight) continue;
        // The wrap is immediate, and so is the scroll at the bottom row.
        run.WriteAndBeginAt(row, column);
        column = WindowLeft;
        ++row;
        if (row > WindowBottom) {
          ScrollWindowUp();
          row = WindowBottom;
        }
        break;
    }
    run.WriteAndBeginAt(row, column);
  }
  run.WriteAndBeginAt(row, column);
  VioSetCurPos(row, column, kVideoHandle);
}

void ScrollWindowUp() {
  CaptureConsoleScreen();
  const std::uint8_t fill[kOneCellLength] = {kBlankCharacter, CurrentAttribute};
  VioScrollUp(WindowTop, WindowLeft, WindowBottom, WindowRight, 1, fill, kVideoHandle);
}

void SoundAlarm() {
  WinAlarm(HWND_DESKTOP, WA_ERROR);
}

void BindToConsole(FileVariable& file) {
  file.Handle = kConsoleHandle;
  file.State = FileClosed;
  file.BufferSize = kFileBufferSize;
  file.BufferAddress = file.DefaultBuffer;
  file.OpenOperation = ConsoleOpen;
  file.FileName[0] = '\0';
}

std::int32_t ConsoleOpen(FileVariable& file) {
  file.CloseOperation = ConsoleClose;
  if (file.State == FileOpenForInput) {
    file.TransferOperation = ConsoleReadLine;
    file.FlushOperation = ConsoleFlushInput;
  } else {
    file.State = FileOpenForOutput;
    file.TransferOperation = ConsoleWrite;
    file.FlushOperation = ConsoleWrite;
  }
  return 0;
}

std::int32_t ConsoleWrite(FileVariable& file) {
  const std::uint32_t count = file.BufferPosition;
  file.BufferPosition = 0;
  // Nothing to show leaves the screen as it is; the screen is not touched at all, so that a
  // run that shows nothing causes no terminal traffic.
  if (count > 0) DisplayText(file.BufferAddress, count);
  return 0;
}

std::int32_t ConsoleClose(FileVariable& /*file*/) {
  return 0;
}

std::int32_t ConsoleFlushInput(FileVariable& /*file*/) {
  return 0;
}

}  // namespace qort
