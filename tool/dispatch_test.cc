#include "tool/dispatch.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/memory/doscalls.h"

namespace qort {
namespace {

TEST(ClassifyArgumentTest, OnlyTheExactSwitchesAskForHelp) {
  struct Case {
    const char* argument;
    ArgumentOutcome expected;
  };
  const Case cases[] = {
      {"", ArgumentOutcome::kUsage},        {"?", ArgumentOutcome::kHelp},
      {"/?", ArgumentOutcome::kHelp},       {"-?", ArgumentOutcome::kHelp},
      {"??", ArgumentOutcome::kRefresh},    {"/? ", ArgumentOutcome::kRefresh},
      {"-h", ArgumentOutcome::kRefresh},    {"help", ArgumentOutcome::kRefresh},
      {"/H", ArgumentOutcome::kRefresh},    {"RESCAN.NOW", ArgumentOutcome::kRefresh},
      {"\\?", ArgumentOutcome::kRefresh},   {"--?", ArgumentOutcome::kRefresh},
      {"--help", ArgumentOutcome::kHelp},   {"--HELP", ArgumentOutcome::kRefresh},
      {"-help", ArgumentOutcome::kRefresh}, {"--help=x", ArgumentOutcome::kRefresh},
      {"--hel", ArgumentOutcome::kRefresh},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ClassifyArgument(ShortText(c.argument)), c.expected) << c.argument;
  }
}

class DispatchTest : public ::testing::Test {
 protected:
  void SetUp() override { InstallControlProgram(&system_); }

  // The exit code when dispatch ended the program, -1 when it returned.
  int Dispatch(std::vector<std::string> argv) {
    system_.SetArguments(std::move(argv));
    try {
      DispatchArguments();
    } catch (const ProcessExit& exit) {
      return static_cast<int>(exit.code);
    }
    return -1;
  }

  MemoryControlProgram system_;
};

TEST_F(DispatchTest, ScreensEndTheProgramWithZeroAndFileNamesReturn) {
  EXPECT_EQ(Dispatch({"qort"}), 0);
  EXPECT_EQ(Dispatch({"qort", ""}), 0);
  EXPECT_EQ(Dispatch({"qort", "?"}), 0);
  EXPECT_EQ(Dispatch({"qort", "/?", "file"}), 0);
  EXPECT_EQ(Dispatch({"qort", "-?"}), 0);
  EXPECT_EQ(Dispatch({"qort", "first", "second"}), -1);
  EXPECT_EQ(SemaphoreName.View(), "first") << "only argument 1 counts";
  EXPECT_EQ(Dispatch({"qort", "my file.flg"}), -1);
  EXPECT_EQ(SemaphoreName.View(), "my file.flg");
  EXPECT_EQ(Dispatch({"qort", std::string(300, 'n')}), -1);
  EXPECT_EQ(SemaphoreName.Length(), 255u);
  EXPECT_TRUE(SemaphoreName.WasCut());
  for (const std::string& call : system_.Calls()) {
    EXPECT_TRUE(call == "DosGetInfoBlocks" || call == "DosExit 0") << "no file looked at: " << call;
  }
}

}  // namespace
}  // namespace qort
