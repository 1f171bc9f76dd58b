#include "lifecycle/termination.h"

#include <string>

#include "lifecycle/line_table.h"
#include "platform/line_end.h"
#include "tests/support/lifecycle_test_fixture.h"

namespace qort {
namespace {

std::string order;

// Each hook notes its name and whether IoResult was 0, and leaves an error pending.
void NoteHook(const char* name) {
  order += name;
  order += IoResult == 0 ? "(0) " : "(pending) ";
  IoResult = 5;
}
void HookA() {
  NoteHook("A");
}
void HookB() {
  NoteHook("B");
}
void SlotHook() {
  NoteHook("slot");
}

class TerminationTest : public LifecycleTest {
 protected:
  void SetUp() override {
    LifecycleTest::SetUp();
    // The string outlives each test, so names noted by an earlier one would otherwise stay in
    // front.
    order.clear();
  }
};

TEST_F(TerminationTest, AddedHooksRunNewestFirstThenTheSlotHookEachWithIoResultZero) {
  ExitHook = SlotHook;  // as OpenStandardFiles places CloseStandardFiles
  AddExitHook(HookA);
  AddExitHook(HookB);
  IoResult = 103;
  EXPECT_EQ(ExitCodeOf([] { EndProgram(0); }), 0);
  // HookB's record saved NextListedExitHook and HookA's saved SlotHook, which gives B, A, slot.
  // Each (0) shows a reset: 103 was pending before B, and 5 after B and again after A.
  EXPECT_EQ(order, "B(0) A(0) slot(0) ");
  EXPECT_EQ(ExitHook, nullptr);
  EXPECT_EQ(ExitHookList, nullptr);
  EXPECT_EQ(Err(), "");  // EndProgram never writes the run-time error line
}

TEST_F(TerminationTest, RuntimeErrorLineFollowsTheHooksOnStandardError) {
  ExitHook = [] { DosWrite(kStandardErrorHandle, "hook;", 5, nullptr); };
  EXPECT_EQ(ExitCodeOf([] { FinishProcess(5, 0x4012AB); }), 5);
  EXPECT_EQ(Err(), "hook;Runtime error 5 at 004012AB TID=1." + std::string(kTextLineEnd));
}

// A fault whose place the processor's context does not give is still a run-time error.
TEST_F(TerminationTest, RuntimeErrorAtAnUnknownPlaceStillWritesItsLine) {
  EXPECT_EQ(ExitCodeOf([] { FinishProcess(216, 0); }), 216);
  EXPECT_EQ(Err(), "Runtime error 216 at 00000000 TID=1." + std::string(kTextLineEnd));
}

TEST_F(TerminationTest, RuntimeErrorLineNamesSourceAndExceptionAndIsCutAt255) {
  // A module whose line table names a file of 250 characters at the error address.
  static ModuleRecord module{0, 0, 0x400000, 0x500000, kNoLineTable, 0};
  static std::string table;
  const std::string longName(250, 'n');
  table = {static_cast<char>(kLineTableFileName), static_cast<char>(longName.size())};
  for (char c : longName) table += static_cast<char>(c ^ kLineTableNameMask);
  table += {static_cast<char>(kLineTableLineAndPosition), 42, 0, 0x01, 0x10, 0, 0};
  table += static_cast<char>(kLineTableEnd);
  SetLineTable(module, reinterpret_cast<const std::uint8_t*>(table.data()));
  RegisterModule(&module);
  ErrorExceptionNumber = XCPT_ACCESS_VIOLATION;

  EXPECT_EQ(ExitCodeOf([] { FinishProcess(216, 0x401000); }), 216);
  // Cut in front of its line end, which it keeps.
  const std::string end(kTextLineEnd);
  const std::string expected =
      "Runtime error 216 at 00001000 (" + longName + "#41) (Exception C0000005) TID=1.";
  EXPECT_EQ(Err(), expected.substr(0, 255 - end.size()) + end);
}

TEST_F(TerminationTest, CloseStandardFilesHandsPendingTextOn) {
  BindFileName(StandardInput, {});
  OpenFileForInput(StandardInput);
  BindFileName(StandardOutput, {});
  OpenFileForOutput(StandardOutput);
  ExitHook = CloseStandardFiles;
  WriteTextItem(StandardOutput, "held back", 0);
  // Still empty here, so the text found after EndProgram was handed on by the closing hook.
  EXPECT_EQ(Out(), "");
  EXPECT_EQ(ExitCodeOf([] { EndProgram(0); }), 0);
  EXPECT_EQ(Out(), "held back");
  EXPECT_EQ(StandardOutput.State, FileClosed);
  EXPECT_EQ(StandardInput.State, FileClosed);
}

}  // namespace
}  // namespace qort
