#include "tool/dispatch.h"

#include <errno.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/error_numbers.h"
#include "tests/support/console_test_fixture.h"
#include "tool/refresh.h"

namespace qort {
namespace {

TEST(ClassifyArgumentTest, OnlyTheExactSwitchesAskForHelp) {
  struct Case {
    const char* argument;
    ArgumentOutcome expected;
  };
  const Case cases[] = {
      {"", ArgumentOutcome::kUsage},
      {"?", ArgumentOutcome::kHelp},
      {"/?", ArgumentOutcome::kHelp},
      {"-?", ArgumentOutcome::kHelp},
      {"--help", ArgumentOutcome::kHelp},
      {"??", ArgumentOutcome::kRefresh},
      {"/? ", ArgumentOutcome::kRefresh},
      {"-h", ArgumentOutcome::kRefresh},
      {"help", ArgumentOutcome::kRefresh},
      {"/H", ArgumentOutcome::kRefresh},
      {"\\?", ArgumentOutcome::kRefresh},
      {"--?", ArgumentOutcome::kRefresh},
      {"--HELP", ArgumentOutcome::kRefresh},
      {"-help", ArgumentOutcome::kRefresh},
      {"--help=x", ArgumentOutcome::kRefresh},
      {"--hel", ArgumentOutcome::kRefresh},
      {"RESCAN.NOW", ArgumentOutcome::kRefresh},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ClassifyArgument(ShortText(c.argument)), c.expected) << c.argument;
    // Passed as it is, the same argument gives the same outcome.
    const std::string_view passed = c.argument;
    EXPECT_EQ(ClassifyArgument(ShortText(c.argument), &passed), c.expected) << c.argument;
  }
}

// The token of the command line against argument 1 as the system passed it.
TEST(ClassifyArgumentTest, ATokenThatIsNotTheArgumentAsPassedIsRefused) {
  struct Case {
    std::string token;
    std::string passed;
    ArgumentOutcome expected;
  };
  const std::string full(ShortText::kCapacity, 'n');
  const Case cases[] = {
      {"abc def", "ab\"c d\"ef", ArgumentOutcome::kRefuse},
      {"my", "my \"file", ArgumentOutcome::kRefuse},
      {"x", "\"x\"", ArgumentOutcome::kRefuse},
      {"?", "\"?\"", ArgumentOutcome::kRefuse},  // a quoted switch is no switch
      {"", "\"\"", ArgumentOutcome::kRefuse},
      // An empty argument names nothing, whatever the token after it.
      {"other", "", ArgumentOutcome::kUsage},
      {"?", "", ArgumentOutcome::kUsage},
      // Longer than a name can be: the refresh refuses it whole, whatever the token.
      {full, full + "n", ArgumentOutcome::kRefresh},
      {"x", "\"x\"" + full, ArgumentOutcome::kRefresh},
      {full, full, ArgumentOutcome::kRefresh},
  };
  for (const Case& c : cases) {
    const std::string_view passed = c.passed;
    EXPECT_EQ(ClassifyArgument(ShortText(c.token), &passed), c.expected) << c.passed;
  }
}

class DispatchTest : public ConsoleTestFixture {
 protected:
  // The exit code when dispatch ended the program, -1 when it returned.
  int Dispatch(std::vector<std::string> argv) {
    system_.SetArguments(std::move(argv));
    screen_ = MemoryScreen(kColumns, kRows);
    StartConsoleAt({0, 0});
    return Run(DispatchArguments);
  }

  // Phase 1 looks at no file, whatever it decides.
  void ExpectNoFileCalls() {
    for (const std::string& call : system_.Calls()) {
      EXPECT_TRUE(call == "DosGetInfoBlocks" || call.rfind("DosExit ", 0) == 0)
          << "no file looked at: " << call;
    }
  }
};

TEST_F(DispatchTest, ScreensEndTheProgramWithZeroAndFileNamesReturn) {
  struct Case {
    std::vector<std::string> argv;
    int exitCode;
    std::string name;  // SemaphoreName after a return
  };
  const Case cases[] = {
      {{"qort"}, 0, ""},
      {{"qort", ""}, 0, ""},
      {{"qort", "", "RESCAN.NOW"}, 0, ""},  // an empty name, not the next argument
      {{"qort", "?"}, 0, ""},
      {{"qort", "/?", "file"}, 0, ""},
      {{"qort", "-?"}, 0, ""},
      {{"qort", "--help"}, 0, ""},
      {{"qort", "first", "second"}, kReturned, "first"},  // only argument 1 counts
      {{"qort", "my file.flg"}, kReturned, "my file.flg"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.argv.size() > 1 ? c.argv[1] : "(none)");
    EXPECT_EQ(Dispatch(c.argv), c.exitCode);
    if (c.exitCode == kReturned) {
      EXPECT_EQ(SemaphoreName.View(), c.name);
    }
    ExpectNoFileCalls();
  }
  EXPECT_EQ(Dispatch({"qort", std::string(300, 'n')}), kReturned);
  EXPECT_EQ(SemaphoreName.Length(), 255u);
  EXPECT_TRUE(SemaphoreName.WasCut()) << "for the refresh to refuse";
}

// A name the command line cannot carry unchanged would refresh a file nobody named: the
// create report instead, echoing the name as passed, and no file looked at.
TEST_F(DispatchTest, ANameNotCarriedAsPassedGetsTheCreateReport) {
  for (const std::string name : {"ab\"c d\"ef", "my \"file", "\"x\"", "\"?\"", "\"\""}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(Dispatch({"qort", name, "RESCAN.NOW"}), kExitRefreshFailed);
    ExpectNoFileCalls();
    EXPECT_EQ(ErrorNumber, static_cast<std::int32_t>(kErrorNameNotAsPassed));
    EXPECT_EQ(screen_.RowText(1), "QORT: There was an error trying to create " + name + "!");
    EXPECT_EQ(screen_.RowText(3),
              "The error reported was: " + std::to_string(kErrorNameNotAsPassed) + ".");
  }
}

// Where the system hands over the command line itself, its tokens are the arguments: a
// quoted stretch names the file it spells.
TEST_F(DispatchTest, WithoutArgumentsAsPassedTheTokensCount) {
  system_.SetRawCommandLine("ab\"c d\"ef");
  StartConsoleAt({0, 0});
  EXPECT_EQ(Run(DispatchArguments), kReturned);
  EXPECT_EQ(SemaphoreName.View(), "abc def");
}

}  // namespace
}  // namespace qort
