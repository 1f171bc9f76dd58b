#include "tool/dispatch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/error_numbers.h"
#include "platform/line_end.h"
#include "tests/support/expected_screens.h"
#include "tests/support/system_error_numbers.h"
#include "tests/support/tool_test_fixture.h"
#include "tool/refresh.h"

namespace qort {
namespace {

TEST(ClassifyArgumentTest, OnlyTheExactSwitchesAskForHelp) {
  struct Case {
    const char* argument;
    ArgumentOutcome expected;
    // Where the shell's programs take options by "-" (POSIX), one that the program does not
    // have is refused; elsewhere (Win32) it is a name like any other.
    bool unknownOption = false;
  };
  const Case cases[] = {
      {"", ArgumentOutcome::kUsage},
      {"?", ArgumentOutcome::kHelp},
      {"/?", ArgumentOutcome::kHelp},
      {"-?", ArgumentOutcome::kHelp},
      {"--help", ArgumentOutcome::kHelpText},
      {"--version", ArgumentOutcome::kVersion},
      {"--", ArgumentOutcome::kEndOfOptions},
      {"-", ArgumentOutcome::kRefresh},  // a name, never an option, as to the shell's own tools
      {"---", ArgumentOutcome::kRefresh, true},
      {"--versio", ArgumentOutcome::kRefresh, true},
      {"--version=1", ArgumentOutcome::kRefresh, true},
      {"-V", ArgumentOutcome::kRefresh, true},
      {"??", ArgumentOutcome::kRefresh},
      {"/? ", ArgumentOutcome::kRefresh},
      {"-h", ArgumentOutcome::kRefresh, true},
      {"-c", ArgumentOutcome::kRefresh, true},
      {"help", ArgumentOutcome::kRefresh},
      {"h", ArgumentOutcome::kRefresh},
      {"/H", ArgumentOutcome::kRefresh},
      {"\\?", ArgumentOutcome::kRefresh},
      {"--?", ArgumentOutcome::kRefresh, true},
      {"--HELP", ArgumentOutcome::kRefresh, true},
      {"-help", ArgumentOutcome::kRefresh, true},
      {"--help=x", ArgumentOutcome::kRefresh, true},
      {"--hel", ArgumentOutcome::kRefresh, true},
      {"-?-", ArgumentOutcome::kRefresh, true},
      {"RESCAN.NOW", ArgumentOutcome::kRefresh},
      {"a-b", ArgumentOutcome::kRefresh},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ClassifyArgument(ShortText(c.argument), nullptr, false, kWin32ShellCommands),
              c.expected)
        << c.argument;
    const ArgumentOutcome posix = c.unknownOption ? ArgumentOutcome::kUnknownOption : c.expected;
    EXPECT_EQ(ClassifyArgument(ShortText(c.argument), nullptr, false, kPosixShellCommands), posix)
        << c.argument;
    // Passed as it is, the same argument gives the same outcome.
    const std::string_view passed = c.argument;
    EXPECT_EQ(ClassifyArgument(ShortText(c.argument), &passed, false, kPosixShellCommands), posix)
        << c.argument;
  }
}

// After "--" every argument but the empty one is a name.
TEST(ClassifyArgumentTest, AfterTheEndOfOptionsEverythingIsAName) {
  for (const char* argument : {"?", "/?", "-?", "--help", "--version", "--", "-h", "x"}) {
    EXPECT_EQ(ClassifyArgument(ShortText(argument), nullptr, true, kPosixShellCommands),
              ArgumentOutcome::kRefresh)
        << argument;
  }
  EXPECT_EQ(ClassifyArgument(ShortText(""), nullptr, true), ArgumentOutcome::kUsage);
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

class DispatchTest : public ToolTestFixture {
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

TEST_F(DispatchTest, ScreensEndTheProgramAndFileNamesReturn) {
  struct Case {
    std::vector<std::string> argv;
    int exitCode;
    std::string name;  // SemaphoreName after a return
  };
  const Case cases[] = {
      // Nothing was refreshed: a script must see it.
      {{"qort"}, kExitUsage, ""},
      {{"qort", ""}, kExitUsage, ""},
      {{"qort", "", "RESCAN.NOW"}, kExitUsage, ""},  // an empty name, not the next argument
      {{"qort", "--"}, kExitUsage, ""},
      {{"qort", "--", ""}, kExitUsage, ""},
      {{"qort", "?"}, 0, ""},
      {{"qort", "/?", "file"}, 0, ""},
      {{"qort", "-?"}, 0, ""},
      {{"qort", "first", "second"}, kReturned, "first"},  // only argument 1 counts
      {{"qort", "my file.flg"}, kReturned, "my file.flg"},
      // After "--" the next argument is the name, whatever it looks like.
      {{"qort", "--", "--help"}, kReturned, "--help"},
      {{"qort", "--", "?", "x"}, kReturned, "?"},
      {{"qort", "--", "--"}, kReturned, "--"},
      {{"qort", "--", "-h"}, kReturned, "-h"},
      {{"qort", "-"}, kReturned, "-"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.argv.size() > 1 ? c.argv[1] : "(none)");
    EXPECT_EQ(Dispatch(c.argv), c.exitCode);
    if (c.exitCode == kReturned) {
      EXPECT_EQ(SemaphoreName.View(), c.name);
    }
    ExpectNoFileCalls();
  }
}

// Where options start with "-", one the program does not have names no file: its line, named
// as data, above the usage reminder, and the end of a run that refreshed nothing. Elsewhere it
// is a name.
TEST_F(DispatchTest, AnUnknownOptionIsRefusedWhereOptionsStartWithADash) {
  for (const std::string& option :
       {std::string("-h"), std::string("--helo"), std::string("-\x1b[2J\r\n")}) {
    SCOPED_TRACE(option);
    const int exitCode = Dispatch({"qort", option, "RESCAN.NOW"});
    ExpectNoFileCalls();
    if (!kShellCommands.RefusesUnknownOptions()) {
      EXPECT_EQ(exitCode, kReturned);
      EXPECT_EQ(SemaphoreName.View(), option);
      continue;
    }
    EXPECT_EQ(exitCode, kExitUsage);
    Place at{1, 0};
    ExpectText(at, "QORT: Unknown option ", expected::kRed);
    ExpectText(at, option, expected::kWhite);
    ExpectText(at, " (as a file name: qort -- " + option + " or qort ./" + option + ")",
               expected::kCyan);
    ExpectRestOfRowBlank(at, expected::kGrey);
    ExpectText(at, "QORT: You need to specify a filename when you call the program.",
               expected::kRed);
    EXPECT_EQ(screen_.CursorRow(), at.row + 5);  // below the usage reminder's last line
    EXPECT_EQ(screen_.CursorColumn(), 0);
    EXPECT_EQ(CurrentAttribute, expected::kGrey);
  }
}

// Where the arguments are handed over split, a name is the argument exactly: double quotes,
// blanks and control bytes included.
TEST_F(DispatchTest, ANameHandedOverSplitIsTakenAsItStands) {
  for (const std::string& name :
       std::vector<std::string>{"ab\"c d\"ef", "my \"file", "\"x\"", "\"?\"", "\"\"", "a\\\"b",
                                std::string("ctl\r\n\a\b")}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(Dispatch({"qort", name, "RESCAN.NOW"}), kReturned);
    EXPECT_EQ(SemaphoreName.View(), name);
    ExpectNoFileCalls();
  }
  // Longer than a name can be: held cut, for the refresh to refuse, and echoed whole.
  const std::string longName(300, 'n');
  EXPECT_EQ(Dispatch({"qort", longName}), kReturned);
  EXPECT_EQ(SemaphoreName.Length(), 255u);
  EXPECT_TRUE(SemaphoreName.WasCut());
  EXPECT_EQ(EchoedSemaphoreName(), longName);
}

// On a system that hands over one command line and a C runtime's split of it beside: a
// token that is not the argument the runtime found would name a file nobody named. The create
// report instead, echoing the name as passed, and no file looked at.
TEST_F(DispatchTest, ATokenThatIsNotThePassedArgumentGetsTheCreateReport) {
  struct Case {
    std::string line;
    std::string passed;
  };
  const Case cases[] = {
      {"a\\\"b", "a\"b"},        // the tokenizer gives a\b
      {"\"x\\\" y\"", "x\" y"},  // the tokenizer gives x\ y
      {"-- a\\\"b", "a\"b"},     // the name after "--" too
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    system_.SetRawCommandLine(c.line);
    const bool afterOptions = c.line.rfind("-- ", 0) == 0;
    system_.SetComparedArguments(afterOptions ? std::vector<std::string>{"qort", "--", c.passed}
                                              : std::vector<std::string>{"qort", c.passed});
    screen_ = MemoryScreen(kColumns, kRows);
    StartConsoleAt({0, 0});
    EXPECT_EQ(Run(DispatchArguments), kExitRefreshFailed);
    ExpectNoFileCalls();
    EXPECT_EQ(ErrorNumber, static_cast<std::int32_t>(kErrorNameNotAsPassed));
    EXPECT_EQ(screen_.RowText(1), "QORT: There was an error trying to create " + c.passed + "!");
  }
}

// Where the system hands over the command line itself, its tokens are the arguments: a
// quoted stretch names the file it spells.
TEST_F(DispatchTest, WithoutArgumentsAsPassedTheTokensCount) {
  system_.SetRawCommandLine("ab\"c d\"ef");
  StartConsoleAt({0, 0});
  EXPECT_EQ(Run(DispatchArguments), kReturned);
  EXPECT_EQ(SemaphoreName.View(), "abc def");
  // A token too long to hold is echoed whole.
  const std::string longName(400, 'q');
  system_.SetRawCommandLine("\"" + longName + " x\"");
  EXPECT_EQ(Run(DispatchArguments), kReturned);
  EXPECT_TRUE(SemaphoreName.WasCut());
  EXPECT_EQ(EchoedSemaphoreName(), longName + " x");
}

// "--help" and "--version" write text for scripts to standard output, not to the screen.
TEST_F(DispatchTest, HelpAndVersionTextGoToStandardOutput) {
  std::string help;
  for (const expected::Row& row : expected::HelpRows()) {
    for (const expected::Stretch& stretch : row) help += stretch.text;
    help += kTextLineEnd;
  }
  struct Case {
    const char* option;
    std::string text;
  };
  const Case cases[] = {{"--help", help},
                        {"--version", "qort " QORT_TEST_VERSION + std::string(kTextLineEnd)}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.option);
    const std::string before = system_.Written(kStandardOutputHandle);
    EXPECT_EQ(Dispatch({"qort", c.option}), 0);
    EXPECT_EQ(system_.Written(kStandardOutputHandle).substr(before.size()), c.text);
    EXPECT_EQ(
        std::count_if(system_.Calls().begin(), system_.Calls().end(),
                      [](const std::string& call) { return call.rfind("DosWrite ", 0) == 0; }),
        1)
        << "in one write";
    EXPECT_TRUE(screen_.Calls().empty()) << screen_.Calls()[0];
  }
  // A reader that went away had what it wanted; a full disk is a failure.
  system_.FailNext("DosWrite", kErrorPipeClosed);
  EXPECT_EQ(Dispatch({"qort", "--help"}), 0);
  system_.FailNext("DosWrite", kErrorDiskFull);
  const int failed = Dispatch({"qort", "--version"});
  EXPECT_NE(failed, 0);
  EXPECT_NE(failed, kReturned);
  IoResult = 0;
}

}  // namespace
}  // namespace qort
