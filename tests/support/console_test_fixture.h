// A fixture for console tests: the in-memory screen and keyboard, the in-memory control
// program, and every layer's globals back at their values before start-up.
#ifndef QORT_TESTS_SUPPORT_CONSOLE_TEST_FIXTURE_H_
#define QORT_TESTS_SUPPORT_CONSOLE_TEST_FIXTURE_H_

#include <gtest/gtest.h>

#include <memory>
#include <string_view>

#include "console/break_check.h"
#include "console/console.h"
#include "console/keyboard_input.h"
#include "tests/support/memory_control_program.h"
#include "tests/support/memory_screen.h"
#include "tests/support/runtime_reset.h"

namespace qort {

class ConsoleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InstallControlProgram(&system_);
    UseScreen(80, 25);
    ResetRuntimeForTests();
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

#endif  // QORT_TESTS_SUPPORT_CONSOLE_TEST_FIXTURE_H_
