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
ConsoleScreenState ConsoleScreen;

namespace {

constexpr std::uint16_t kFontInfoSize = sizeof(VIOFONTINFO);
constexpr std::uint16_t kModeInfoSize = sizeof(VIOMODEINFO);
constexpr std::uint16_t kUnderlineThickness = 2;  // scan lines at the bottom of the cell
constexpr std::uint16_t kCursorWidth = 1;
constexpr std::uint16_t kOneCellLength = 2;  // character and attribute
constexpr std::uint8_t kBlankCharacter = ' ';
constexpr std::uint8_t kHighestPlainColour = 15;
constexpr std::int32_t kConsoleHandle = -1;  // the console uses no system handle
constexpr char kBell = 7;
constexpr char kBackspace = 8;
constexpr char kLineFeed = 10;
constexpr char kCarriageReturn = 13;

// The open update, by the short name the drawing code uses.
ScreenUpdate& display = ConsoleScreen.update;
constexpr std::uint32_t kRunCapacity = ScreenUpdate::kRunCapacity;
constexpr std::size_t kLongestCharacter = ScreenUpdate::kLongestCharacter;

}  // namespace

void ConsoleStartup() {
  ConsoleScreen.captured = false;
  // 5, 6. The standard records go to the console from now on.
  BindToConsole(StandardInput);
  OpenFileForInput(StandardInput);
  BindToConsole(StandardOutput);
  OpenFileForOutput(StandardOutput);
  // 7, 8. Break handling.
  InstallBreakCheck();
  InstallInterruptHook();
}

void CaptureConsoleScreen() {
  if (ConsoleScreen.captured) return;
  ConsoleScreen.captured = true;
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

// Puts the run on the screen with one call, if it holds anything; the next run begins at the
// write position.
void WriteRun() {
  if (display.runLength > 0) {
    VioWrtCharStrAtt(display.run, static_cast<std::uint16_t>(display.runLength), display.runRow,
                     display.runColumn, &CurrentAttribute, kVideoHandle);
    display.runLength = 0;
  }
  display.runRow = display.row;
  display.runColumn = display.column;
}

// To the start of the next row, scrolling at the bottom one.
void WrapToNextRow() {
  display.column = WindowLeft;
  ++display.row;
  if (display.row > WindowBottom) {
    ScrollWindowUp();
    display.row = WindowBottom;
  }
}

// Text whose first placed cell or move comes after a carriage return shows the same on
// whatever column and row the cursor starts; a bell places nothing.
UpdateStart StartOf(const char* characters, std::uint32_t count) {
  for (std::uint32_t i = 0; i < count; ++i) {
    if (characters[i] == kBell) continue;
    return characters[i] == kCarriageReturn && !ConsoleScreen.controlsAsGlyphs
               ? UpdateStart::kAtLineStart
               : UpdateStart::kAtCursor;
  }
  return UpdateStart::kAtLineStart;
}

void BeginDisplay(const char* characters, std::uint32_t count) {
  CaptureConsoleScreen();
  if (display.active) return;
  display.active = true;
  BeginScreenUpdate(StartOf(characters, count));
  VioGetCurPos(&display.row, &display.column, kVideoHandle);
  display.runLength = 0;
  display.partialLength = 0;
  WriteRun();
}

// Places one character of `length` bytes in `cells` cells. One wider than the rest of the row
// begins the next row, as on a terminal; one wider than the window shows its bytes as glyphs,
// and so does a mark of no cells at the start of a row, which has no character there to
// go with (a terminal would put it on whatever it finds).
void PlaceCharacter(const char* bytes, std::size_t length, std::size_t cells) {
  const std::size_t width = static_cast<std::size_t>(WindowRight - WindowLeft) + 1;
  if (cells > width || (cells == 0 && display.column == WindowLeft)) {
    for (std::size_t i = 0; i < length; ++i) {
      PlaceCharacter(bytes + i, 1, 1);
      WriteRun();  // alone, so that the screen measures the byte alone too
    }
    return;
  }
  if (display.column + cells - 1 > WindowRight) {
    WriteRun();
    WrapToNextRow();
    WriteRun();
  }
  if (display.runLength + length > kRunCapacity) WriteRun();
  for (std::size_t i = 0; i < length; ++i) display.run[display.runLength++] = bytes[i];
  display.column = static_cast<std::uint16_t>(display.column + cells);
  if (display.column <= WindowRight) return;
  // The wrap is immediate, and so is the scroll at the bottom row.
  WriteRun();
  WrapToNextRow();
  WriteRun();
}

// The first character of `text` as the screen measures it; at the end of a write statement
// (`last`) one that never completed shows its first byte as a glyph.
CellMeasure Measure(std::string_view text, bool last) {
  CellMeasure measure = MeasureScreenCharacter(text);
  if (measure.incomplete && last) measure = CellMeasure{};
  return measure;
}

// BEL, BS, LF and CR are acted on, unless controls show as glyphs.
bool ActsOn(char byte) {
  return !ConsoleScreen.controlsAsGlyphs &&
         (byte == kBell || byte == kBackspace || byte == kLineFeed || byte == kCarriageReturn);
}

void ActOn(char byte) {
  switch (byte) {
    case kLineFeed:
      WriteRun();
      if (display.row < WindowBottom) {
        ++display.row;
      } else {
        ScrollWindowUp();
      }
      break;
    case kCarriageReturn:
      WriteRun();
      display.column = WindowLeft;
      break;
    case kBackspace:
      WriteRun();
      if (display.column > WindowLeft) --display.column;
      break;
    default:  // the bell: the run goes on across it
      SoundAlarm();
      return;
  }
  WriteRun();
}

// Takes `count` bytes into the update. A character that the bytes end inside waits for the
// next piece, unless this is the statement's `last`.
void FeedDisplay(const char* characters, std::uint32_t count, bool last) {
  std::uint32_t i = 0;
  // A character begun in the piece before goes on here.
  while (display.partialLength > 0) {
    char bytes[kLongestCharacter];
    std::size_t length = display.partialLength;
    for (std::size_t k = 0; k < length; ++k) bytes[k] = display.partial[k];
    std::uint32_t added = 0;
    while (length < kLongestCharacter && i + added < count)
      bytes[length++] = characters[i + added++];
    const CellMeasure measure = Measure({bytes, length}, last);
    if (measure.incomplete) {
      for (std::size_t k = 0; k < length; ++k) display.partial[k] = bytes[k];
      display.partialLength = length;
      return;  // every byte of the piece is in it
    }
    PlaceCharacter(bytes, measure.taken, measure.cells);
    if (measure.taken >= display.partialLength) {
      i += static_cast<std::uint32_t>(measure.taken - display.partialLength);
      display.partialLength = 0;
    } else {
      display.partialLength -= measure.taken;
      for (std::size_t k = 0; k < display.partialLength; ++k) {
        display.partial[k] = display.partial[k + measure.taken];
      }
    }
  }
  while (i < count) {
    if (ActsOn(characters[i])) {
      ActOn(characters[i++]);
      continue;
    }
    const CellMeasure measure = Measure({characters + i, count - i}, last);
    if (measure.incomplete) {
      for (display.partialLength = 0; i < count; ++i) {
        display.partial[display.partialLength++] = characters[i];
      }
      return;
    }
    PlaceCharacter(characters + i, measure.taken, measure.cells);
    i += static_cast<std::uint32_t>(measure.taken);
  }
}

// The end of the update: the pending run on the screen, and the cursor behind the text.
void EndDisplay() {
  if (!display.active) return;
  FeedDisplay(nullptr, 0, true);
  WriteRun();
  display.active = false;
  VioSetCurPos(display.row, display.column, kVideoHandle);
}

}  // namespace

void DisplayText(const char* characters, std::uint32_t count) {
  BeginDisplay(characters, count);
  FeedDisplay(characters, count, true);
  EndDisplay();
}

void DisplayControlsAsGlyphs(bool asGlyphs) {
  ConsoleScreen.controlsAsGlyphs = asGlyphs;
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
    file.TransferOperation = ConsoleTransfer;
    file.FlushOperation = ConsoleWrite;
  }
  return 0;
}

std::int32_t ConsoleTransfer(FileVariable& file) {
  const std::uint32_t count = file.BufferPosition;
  file.BufferPosition = 0;
  if (count > 0) {
    BeginDisplay(file.BufferAddress, count);
    FeedDisplay(file.BufferAddress, count, false);
    WriteRun();  // in the attribute in force now, as the record's text was written in it
  }
  return 0;
}

std::int32_t ConsoleWrite(FileVariable& file) {
  const std::uint32_t count = file.BufferPosition;
  file.BufferPosition = 0;
  // Nothing to show leaves the screen as it is; the screen is not touched at all, so that a
  // run that shows nothing causes no terminal traffic.
  if (count == 0 && !display.active) return 0;
  BeginDisplay(file.BufferAddress, count);
  FeedDisplay(file.BufferAddress, count, true);
  EndDisplay();
  return 0;
}

std::int32_t ConsoleClose(FileVariable& /*file*/) {
  EndDisplay();
  return 0;
}

std::int32_t ConsoleFlushInput(FileVariable& /*file*/) {
  return 0;
}

}  // namespace qort
