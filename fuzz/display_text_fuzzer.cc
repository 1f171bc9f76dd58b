// Fuzzes DisplayText over arbitrary bytes and colours on in-memory screens of 1x1 up to
// 255x255 cells, against a plain model of the console's rules kept here. Every screen call
// is checked as it is made: the cursor stays inside the window, no run reaches outside it,
// and each call of DisplayText makes one cursor read, one cursor set at its end, one write
// per run and one scroll per line scrolled.
//
// Input: columns - 1, rows - 1, cursor column, cursor row, start attribute, then pieces of
// (colour, length, that many bytes), each shown with SetForegroundColour and DisplayText.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "console/console.h"
#include "tests/support/memory_control_program.h"
#include "tests/support/memory_screen.h"
#include "tests/support/runtime_reset.h"

namespace {

using qort::ApiRet;
using qort::HVio;
using qort::HWnd;

constexpr std::size_t kHeaderSize = 5;
constexpr std::size_t kMostTextBytes = 1024;  // keeps a run on a full 255x255 screen fast
constexpr std::uint8_t kBlank = ' ';
constexpr char kBell = 7;
constexpr char kBackspace = 8;
constexpr char kLineFeed = 10;
constexpr char kCarriageReturn = 13;

void Fail() {
  std::abort();
}

// The screen as the rules say it must look, and how many calls of each kind one
// DisplayText call must make.
struct Model {
  int columns;
  int rows;
  std::vector<std::uint8_t> chars;
  std::vector<std::uint8_t> attributes;
  int row = 0;
  int column = 0;
  std::uint8_t attribute = 0;
  int writes = 0;
  int scrolls = 0;
  int alarms = 0;

  void Put(std::uint8_t character) {
    const std::size_t at = static_cast<std::size_t>(row) * columns + column;
    chars[at] = character;
    attributes[at] = attribute;
  }
  void Scroll() {
    const std::size_t rowSize = static_cast<std::size_t>(columns);
    std::memmove(chars.data(), chars.data() + rowSize, rowSize * (rows - 1));
    std::memmove(attributes.data(), attributes.data() + rowSize, rowSize * (rows - 1));
    std::memset(chars.data() + rowSize * (rows - 1), kBlank, rowSize);
    std::memset(attributes.data() + rowSize * (rows - 1), attribute, rowSize);
    ++scrolls;
  }
  void SetColour(std::uint8_t colour) {
    if (colour > 15) colour = static_cast<std::uint8_t>((colour & 15) | 128);
    attribute = static_cast<std::uint8_t>((attribute & 112) | colour);
  }
  void Show(const std::uint8_t* bytes, std::size_t count) {
    writes = scrolls = alarms = 0;
    int run = 0;
    auto endRun = [&] {
      if (run > 0) ++writes;
      run = 0;
    };
    for (std::size_t i = 0; i < count; ++i) {
      switch (static_cast<char>(bytes[i])) {
        case kLineFeed:
          endRun();
          if (row < rows - 1) {
            ++row;
          } else {
            Scroll();
          }
          break;
        case kCarriageReturn:
          endRun();
          column = 0;
          break;
        case kBackspace:
          endRun();
          if (column > 0) --column;
          break;
        case kBell:
          ++alarms;
          break;
        default:
          Put(bytes[i]);
          ++run;
          if (++column < columns) break;
          endRun();
          column = 0;
          if (++row == rows) {
            Scroll();
            row = rows - 1;
          }
          break;
      }
    }
    endRun();
  }
};

// The in-memory screen behind a check of every call against the window and the model.
class CheckedScreen final : public qort::VideoSubsystem {
 public:
  CheckedScreen(qort::MemoryScreen& screen, const Model& model) : screen_(screen), model_(model) {}

  void BeginDisplay() {
    reads_ = sets_ = writes_ = scrolls_ = alarms_ = updates_ = 0;
    checking_ = true;
  }
  void EndDisplay() {
    checking_ = false;
    if (reads_ != 1 || sets_ != 1 || updates_ != 1) Fail();
    if (writes_ != model_.writes || scrolls_ != model_.scrolls || alarms_ != model_.alarms) Fail();
  }

  ApiRet VioGetFont(qort::VIOFONTINFO* font, HVio video) override {
    return screen_.VioGetFont(font, video);
  }
  ApiRet VioSetCurType(const qort::VIOCURSORINFO* cursor, HVio video) override {
    return screen_.VioSetCurType(cursor, video);
  }
  ApiRet VioGetMode(qort::VIOMODEINFO* mode, HVio video) override {
    return screen_.VioGetMode(mode, video);
  }
  ApiRet VioGetCurPos(std::uint16_t* row, std::uint16_t* column, HVio video) override {
    if (checking_ && (reads_++ != 0 || sets_ != 0 || writes_ != 0 || scrolls_ != 0)) {
      Fail();  // the first call of DisplayText, and its only cursor read
    }
    return screen_.VioGetCurPos(row, column, video);
  }
  ApiRet VioSetCurPos(std::uint16_t row, std::uint16_t column, HVio video) override {
    ++sets_;
    if (!Inside(row, column)) Fail();
    return screen_.VioSetCurPos(row, column, video);
  }
  ApiRet VioReadCellStr(char* cells, std::uint16_t* length, std::uint16_t row, std::uint16_t column,
                        HVio video) override {
    return screen_.VioReadCellStr(cells, length, row, column, video);
  }
  ApiRet VioWrtCharStrAtt(const char* characters, std::uint16_t count, std::uint16_t row,
                          std::uint16_t column, const std::uint8_t* attribute,
                          HVio video) override {
    ++writes_;
    if (sets_ != 0 || count == 0 || !Inside(row, column)) Fail();
    if (column + count - 1 > qort::WindowRight) Fail();  // a run never wraps by itself
    if (*attribute != model_.attribute) Fail();
    for (std::uint16_t i = 0; i < count; ++i) {
      const std::uint8_t byte = static_cast<std::uint8_t>(characters[i]);
      if (byte == kBell || byte == kBackspace || byte == kLineFeed || byte == kCarriageReturn) {
        Fail();  // control codes are acted on, never shown
      }
    }
    return screen_.VioWrtCharStrAtt(characters, count, row, column, attribute, video);
  }
  ApiRet VioScrollUp(std::uint16_t top, std::uint16_t left, std::uint16_t bottom,
                     std::uint16_t right, std::uint16_t lines, const std::uint8_t* cell,
                     HVio video) override {
    ++scrolls_;
    if (sets_ != 0 || lines != 1) Fail();
    if (top != qort::WindowTop || left != qort::WindowLeft || bottom != qort::WindowBottom ||
        right != qort::WindowRight) {
      Fail();
    }
    if (cell[0] != kBlank || cell[1] != model_.attribute) Fail();
    return screen_.VioScrollUp(top, left, bottom, right, lines, cell, video);
  }
  bool WinAlarm(HWnd desktop, std::uint32_t style) override {
    ++alarms_;
    return screen_.WinAlarm(desktop, style);
  }
  void BeginUpdate(qort::UpdateStart start) override {
    ++updates_;
    screen_.BeginUpdate(start);
  }

 private:
  static bool Inside(std::uint16_t row, std::uint16_t column) {
    return row >= qort::WindowTop && row <= qort::WindowBottom && column >= qort::WindowLeft &&
           column <= qort::WindowRight;
  }

  qort::MemoryScreen& screen_;
  const Model& model_;
  bool checking_ = false;  // inside a DisplayText call
  int reads_ = 0, sets_ = 0, writes_ = 0, scrolls_ = 0, alarms_ = 0, updates_ = 0;
};

// The whole screen against the model. Kept out of the coverage feedback: comparing every
// cell of a large screen would otherwise take most of each run.
[[clang::no_sanitize("coverage")]] bool SameCells(const qort::MemoryScreen& screen,
                                                  const Model& model) {
  for (int row = 0; row < model.rows; ++row) {
    for (int column = 0; column < model.columns; ++column) {
      const std::size_t cell = static_cast<std::size_t>(row) * model.columns + column;
      if (screen.CharAt(row, column) != model.chars[cell]) return false;
      if (screen.AttributeAt(row, column) != model.attributes[cell]) return false;
    }
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < kHeaderSize) return 0;
  const int columns = data[0] + 1 > 255 ? 255 : data[0] + 1;
  const int rows = data[1] + 1 > 255 ? 255 : data[1] + 1;
  const std::uint8_t startAttribute = data[4];

  // A fresh screen for every input: nothing the fake records is kept from one to the next.
  qort::MemoryScreen screen(columns, rows, startAttribute);
  screen.SetCursor(data[3] % rows, data[2] % columns);
  Model model{columns, rows,
              std::vector<std::uint8_t>(static_cast<std::size_t>(columns) * rows, kBlank),
              std::vector<std::uint8_t>(static_cast<std::size_t>(columns) * rows, startAttribute)};
  model.row = screen.CursorRow();
  model.column = screen.CursorColumn();
  model.attribute = startAttribute;
  CheckedScreen checked(screen, model);
  qort::InstallVideoSubsystem(&checked);

  // The console's own start-up on this screen: the window is the whole screen and the
  // attribute the one under the cursor. Its state is put back first, as before any start.
  static qort::MemoryControlProgram system;
  qort::InstallControlProgram(&system);
  qort::ResetRuntimeForTests();
  qort::ConsoleStartup();
  qort::CaptureConsoleScreen();
  system.ClearCalls();
  screen.ClearCalls();
  if (qort::WindowLeft != 0 || qort::WindowTop != 0 || qort::WindowRight != columns - 1 ||
      qort::WindowBottom != rows - 1 || qort::CurrentAttribute != startAttribute) {
    Fail();
  }

  std::size_t at = kHeaderSize;
  std::size_t shown = 0;
  while (at + 2 <= size && shown < kMostTextBytes) {
    const std::uint8_t colour = data[at];
    std::size_t length = data[at + 1];
    at += 2;
    if (length > size - at) length = size - at;
    qort::SetForegroundColour(colour);
    model.SetColour(colour);
    if (qort::CurrentAttribute != model.attribute) Fail();
    model.Show(data + at, length);
    checked.BeginDisplay();
    qort::DisplayText(reinterpret_cast<const char*>(data + at), static_cast<std::uint32_t>(length));
    checked.EndDisplay();
    screen.ClearCalls();
    if (screen.CursorRow() != model.row || screen.CursorColumn() != model.column) Fail();
    at += length;
    shown += length;
  }

  if (!SameCells(screen, model)) Fail();
  qort::InstallVideoSubsystem(nullptr);
  return 0;
}
