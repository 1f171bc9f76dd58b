// A start after ResetRuntimeForTests is a first start, whatever the run before left behind.
#include "tests/support/runtime_reset.h"

#include <gtest/gtest.h>

#include <string>

#include "lifecycle/exceptions.h"
#include "lifecycle/module_registry.h"
#include "tests/support/console_test_fixture.h"
#include "tests/support/lifecycle_test_fixture.h"

namespace qort {
namespace {

constexpr std::uint32_t kMoreThanARecord = kFileBufferSize + 72;

// A run that ended inside a write statement of data, as one that a failed I/O check ends in a
// report's name: the screen update is still open, and controls still show as glyphs. The next
// start draws at its own cursor, and acts on a carriage return.
TEST_F(ConsoleTest, AStartAfterAResetForgetsAnUpdateLeftOpen) {
  Start(0, 0);
  DisplayControlsAsGlyphs(true);
  WriteTextItem(StandardOutput, std::string(kMoreThanARecord, 'x'), 0);  // a record goes out

  ResetRuntimeForTests();
  UseScreen(80, 25);
  Start(5, 3);
  Show("A\rB");

  EXPECT_EQ(screen().CharAt(5, 3), 'A');
  EXPECT_EQ(screen().CharAt(5, 0), 'B');
  EXPECT_EQ(screen().CharAt(5, 4), ' ') << "the carriage return showed as a glyph";
  EXPECT_EQ(screen().CursorRow(), 5);
  EXPECT_EQ(screen().CursorColumn(), 1);
  EXPECT_EQ(ExceptionHook, InterruptHook) << "the break handling was not installed again";
}

// A run whose failures used up the exceptions' room, with a module of its own registered: the
// next start has the room to report in, and finds only the modules it registers itself.
TEST_F(LifecycleTest, AStartAfterAResetHasTheExceptionsRoomAndNoModule) {
  while (MakeException<EExternalException>(EExternalExceptionClass) != nullptr) continue;
  static const ModuleRecord module{0, 0, 0x1000, 0x2000, kNoLineTable, 0x1000};
  RegisterModule(&module);

  ResetRuntimeForTests();

  EXPECT_NE(MakeException<Exception>(ExceptionClass), nullptr);
  EXPECT_EQ(FindModule(0x1800), nullptr);
}

// Exit hooks of the run before, the slot's and the listed ones alike, are gone: the end of the
// next run calls none of them.
int hooksRun = 0;
void CountHook() {
  ++hooksRun;
}

TEST_F(LifecycleTest, AStartAfterAResetEndsWithoutTheHooksOfTheRunBefore) {
  for (const bool listed : {false, true}) {
    SCOPED_TRACE(listed ? "an added hook" : "the hook in the slot");
    hooksRun = 0;
    if (listed) {
      AddExitHook(CountHook);
    } else {
      ExitHook = CountHook;
    }

    ResetRuntimeForTests();

    EXPECT_EQ(ExitCodeOf([] { EndProgram(0); }), 0);
    EXPECT_EQ(hooksRun, 0);
  }
}

}  // namespace
}  // namespace qort
