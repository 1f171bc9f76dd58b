// For the tool's unit tests: the in-memory control program and screen, the console started
// on them, and a way to run a phase that may end the program.
#ifndef QORT_TESTS_SUPPORT_TOOL_TEST_FIXTURE_H_
#define QORT_TESTS_SUPPORT_TOOL_TEST_FIXTURE_H_

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "console/console.h"
#include "lifecycle/startup.h"
#include "services/file_variable.h"
#include "tests/support/memory_control_program.h"
#include "tests/support/memory_screen.h"
#include "tests/support/runtime_reset.h"

namespace qort {

class ToolTestFixture : public ::testing::Test {
 protected:
  static constexpr int kReturned = -1;
  static constexpr int kColumns = 80;
  static constexpr int kRows = 25;

  // A place on the screen, 0-based, that moves on as expected text is laid down.
  struct Place {
    int row;
    int column;
  };

  ToolTestFixture() : ToolTestFixture(kLightGrey) {}
  explicit ToolTestFixture(std::uint8_t startAttribute)
      : screen_(kColumns, kRows, startAttribute) {}

  void SetUp() override {
    InstallControlProgram(&system_);
    InstallVideoSubsystem(&screen_);
    ResetRuntimeForTests();
    InstallRuntimeErrorSlots();
  }
  void TearDown() override { ResetRuntimeForTests(); }

  // Starts the console with the cursor at `place`, as a shell leaves it.
  void StartConsoleAt(Place place) {
    screen_.SetCursor(place.row, place.column);
    ConsoleStartup();
    CaptureConsoleScreen();
    system_.ClearCalls();
    screen_.ClearCalls();
  }

  // Runs `phase`; gives the exit code when it ended the program, kReturned when it came back.
  template <typename Phase>
  int Run(Phase phase) {
    try {
      phase();
    } catch (const ProcessExit& exit) {
      return static_cast<int>(exit.code);
    }
    return kReturned;
  }

  // Expects `text` in `attribute` from `at` on, wrapping at the right edge as the console
  // does; `at` ends up behind the text.
  void ExpectText(Place& at, std::string_view text, std::uint8_t attribute) {
    for (char expected : text) {
      const int row = at.row;
      const int column = at.column;
      EXPECT_EQ(screen_.CharAt(row, column), static_cast<std::uint8_t>(expected))
          << "row " << row << " column " << column;
      EXPECT_EQ(int{screen_.AttributeAt(row, column)}, int{attribute})
          << "row " << row << " column " << column << " '" << expected << "'";
      if (++at.column == kColumns) {
        at.column = 0;
        ++at.row;
      }
    }
  }
  // Expects the rest of the row from `at` to be blank in `attribute`, then moves to the start
  // of the next row.
  void ExpectRestOfRowBlank(Place& at, std::uint8_t attribute) {
    do {
      ExpectText(at, " ", attribute);
    } while (at.column != 0);
  }
  void ExpectCursorAt(Place place) {
    EXPECT_EQ(screen_.CursorRow(), place.row);
    EXPECT_EQ(screen_.CursorColumn(), place.column);
  }

  MemoryControlProgram system_;
  MemoryScreen screen_;
};

}  // namespace qort

#endif  // QORT_TESTS_SUPPORT_TOOL_TEST_FIXTURE_H_
