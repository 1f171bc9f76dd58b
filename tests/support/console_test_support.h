// A fixture for console tests: the in-memory screen and keyboard, the in-memory control
// program, and the console's globals back at their values before start-up.
#ifndef QORT_TESTS_SUPPORT_CONSOLE_TEST_SUPPORT_H_
#define QORT_TESTS_SUPPORT_CONSOLE_TEST_SUPPORT_H_

#include <gtest/gtest.h>

#include <memory>
#include <string_view>

#include "console/break_check.h"
#include "console/console.h"
#include "console/keyboard_input.h"
#include "platform/memory/doscalls.h"
#include "platform/memory/screen.h"

namespace qort {

// The console's globals, and the standard records it binds, back at their values before
// start-up.
inline void ResetConsoleState() {
  ScreenColumns = ScreenRows = 0;
  WindowLeft = WindowTop = WindowRight = WindowBottom = 0;
  CurrentAttribute = kLightGrey;
  StartAttribute = 0;
  PendingScanCode = 0;
  EndOfFileKeyEnabled = false;
  BreakCheckEnabled = true;
  BreakCheckHook = nullptr;
  PreviousBreakCheck = nullptr;
  ExceptionHook = nullptr;
  PreviousExceptionHook = kExceptionHookNotInstalled;
  StandardInput = FileVariable{};
  StandardOutput = FileVariable{};
}

class ConsoleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InstallControlProgram(&system_);
    UseScreen(80, 25);
    ResetConsoleState();
    IoResult = 0;
  }
  void TearDown() override {
    InstallVideoSubsystem(nullptr);
    InstallKeyboardSubsystem(nullptr);
  }

  // A fresh screen of blanks in `attribute`.
  MemoryScreen& UseScreen(int columns, int rows, std::uint8_t attribute = kLightGrey) {
    screen_ = std::make_unique<MemoryScreen>(columns, rows, attribute);
    InstallVideoSubsystem(screen_.get());
    InstallKeyboardSubsystem(screen_.get());
    return *screen_;
  }
  // Start-up with the cursor at a 0-based position, the screen captured as the first console
  // operation would; the calls of start-up are forgotten.
  void Start(int row = 0, int column = 0) {
    screen_->SetCursor(row, column);
    ConsoleStartup();
    CaptureConsoleScreen();
    screen_->ClearCalls();
  }
  void Show(std::string_view text) {
    DisplayText(text.data(), static_cast<std::uint32_t>(text.size()));
  }
  MemoryScreen& screen() { return *screen_; }

  MemoryControlProgram system_;
  std::unique_ptr<MemoryScreen> screen_;
};

}  // namespace qort

#endif  // QORT_TESTS_SUPPORT_CONSOLE_TEST_SUPPORT_H_
