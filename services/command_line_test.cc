#include "services/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/memory_control_program.h"

namespace qort {
namespace {

class CommandLineTest : public ::testing::Test {
 protected:
  // The queries take no system as a parameter, so system_ has to be installed before a test body
  // makes its first one.
  void SetUp() override { InstallControlProgram(&system_); }
  MemoryControlProgram system_;
};

// An empty `first` or `second` means that no such token is expected; `name` only labels a failure.
struct TokenCase {
  const char* name;
  std::string argumentString;
  std::string first;
  std::string second;
};

TEST_F(CommandLineTest, SplitsArgumentStringsByTheTokenRules) {
  // Quote pairs vanish only in front of a token; inside one, as in a""b, they open and close an
  // empty stretch, giving "ab". The high bytes guard the unsigned comparison: as signed chars they
  // would be negative, below 32, and end the token.
  const TokenCase cases[] = {
      {"plain", "RESCAN.NOW", "RESCAN.NOW", ""},
      {"padded", " \t  RESCAN.NOW   ", "RESCAN.NOW", ""},
      {"quoted with blank", "\"my file.flg\"", "my file.flg", ""},
      {"quote inside token", "ab\"c d\"ef", "abc def", ""},
      {"unclosed quote", "\"ab", "ab", ""},
      {"leading empty pair", "\"\" x", "x", ""},
      {"empty pair inside", "a\"\"b", "ab", ""},
      {"pair inside quotes", "\"a\"\"b\"", "ab", ""},
      {"carriage return", "one\rtwo", "one", "two"},
      {"blank", "one two", "one", "two"},
      {"empty", "", "", ""},
      {"only blanks", "     ", "", ""},
      {"only a quote pair", "\"\"", "", ""},
      {"pairs and blanks", " \"\" \"\"\"\" y z", "y", "z"},
      {"lone quote at end", "a \"", "a", ""},
      {"high bytes", "\x80\xff\xe9 \xa0", "\x80\xff\xe9", "\xa0"},
  };
  for (const TokenCase& c : cases) {
    system_.SetRawCommandLine(c.argumentString);
    EXPECT_EQ(CommandLineArgument(1).View(), c.first) << c.name;
    EXPECT_EQ(CommandLineArgument(2).View(), c.second) << c.name;
  }
}

TEST_F(CommandLineTest, EveryControlCodeSeparates) {
  for (int code = 1; code <= 32; ++code) {
    system_.SetRawCommandLine(std::string("a") + static_cast<char>(code) + "b");
    EXPECT_EQ(CommandLineArgument(1).View(), "a") << code;
    EXPECT_EQ(CommandLineArgument(2).View(), "b") << code;
  }
  // The literal is in two parts because b is a hex digit and would otherwise join the \x21 escape.
  // Code 33 is the first that no longer separates.
  system_.SetRawCommandLine(
      "a\x21"
      "b");
  EXPECT_EQ(CommandLineArgument(1).View(), "a!b");
}

TEST_F(CommandLineTest, IndexesOutsideTheArgumentsGiveEmptyText) {
  system_.SetRawCommandLine("one two three");
  EXPECT_EQ(CommandLineArgument(3).View(), "three");
  // The scan stops at the first empty token, so INT32_MAX costs four scans here, not two billion.
  // Negative indexes return before 1 is subtracted, which would overflow for INT32_MIN.
  for (int index : {4, 5, 1000, INT32_MAX, -1, -2, INT32_MIN}) {
    EXPECT_TRUE(CommandLineArgument(index).Empty()) << index;
  }
}

TEST_F(CommandLineTest, IndexZeroIsTheProgramPath) {
  system_.SetRawCommandLine("", "qort", "/opt/qort/bin/qort");
  EXPECT_EQ(CommandLineArgument(0).View(), "/opt/qort/bin/qort");
  system_.SetRawCommandLine("x y", "q", "/p");
  EXPECT_EQ(CommandLineArgument(0).View(), "/p");
  system_.SetRawCommandLine("x", "q", "");
  EXPECT_TRUE(CommandLineArgument(0).Empty());
  // Handed over split, as argv is: the path comes with the arguments, no line is read.
  system_.SetArguments({"qort", "x"}, "/opt/qort/bin/qort");
  EXPECT_EQ(CommandLineArgument(0).View(), "/opt/qort/bin/qort");
  EXPECT_EQ(CommandLineArgument(1).View(), "x");
}

TEST_F(CommandLineTest, ProgramNameWithBlanksIsNeverReadAsArguments) {
  system_.SetRawCommandLine("", "my dir/qort tool");
  EXPECT_TRUE(CommandLineArgument(1).Empty());
  // If scanning began in the program name, its unmatched quote would open a stretch and change the
  // tokens; it begins behind the name's NUL instead.
  system_.SetRawCommandLine("real", "\"odd name");
  EXPECT_EQ(CommandLineArgument(1).View(), "real");
}

TEST_F(CommandLineTest, OverlongArgumentKeepsItsHeadAndSaysItWasCut) {
  const std::string exact(255, 'e');
  const std::string longer(256, 'l');
  // 255 bytes just fit, and 256 lose one. A cut token is still scanned to its end, so "tail" stays
  // argument 4 rather than the remainder of the 5000 bytes.
  system_.SetRawCommandLine(exact + " " + longer + " " + std::string(5000, 'x') + " tail");
  const ShortText first = CommandLineArgument(1);
  EXPECT_EQ(first.View(), exact);
  EXPECT_FALSE(first.WasCut());
  const ShortText second = CommandLineArgument(2);
  EXPECT_EQ(second.View(), longer.substr(0, 255));
  EXPECT_TRUE(second.WasCut());
  EXPECT_TRUE(CommandLineArgument(3).WasCut());
  EXPECT_EQ(CommandLineArgument(4).View(), "tail");
}

// Where the arguments are handed over split, each is the one handed over, whatever bytes it
// holds: no double quote, blank or empty argument is read by the tokenizer's rules.
TEST_F(CommandLineTest, ArgumentsHandedOverSplitAreTakenAsTheyStand) {
  const std::vector<std::vector<std::string>> cases = {
      {"qort", "my file.flg"}, {"qort", "ab\"c d\"ef"},    {"qort", "", "next"},
      {"qort", "\"\""},        {"qort", "tab\there", "x"}, {"qort", "a", "b", "c"},
      {"qort", "\"q\""},       {"my qort", "arg"},         {"qort", "\r\n\x01\xff"},
  };
  for (const std::vector<std::string>& argv : cases) {
    system_.SetArguments(argv);
    // Entry 0 is the program, so argument i is argv[i] and argv.size() is the first index past the
    // end.
    for (std::size_t i = 1; i < argv.size(); ++i) {
      EXPECT_EQ(CommandLineArgument(static_cast<int>(i)).View(), argv[i]) << i;
    }
    EXPECT_TRUE(CommandLineArgument(static_cast<int>(argv.size())).Empty());
  }
  system_.SetArguments({});
  EXPECT_TRUE(CommandLineArgument(1).Empty());
}

// However long, an argument can be had whole: the one handed over, or the token collected
// in full.
TEST_F(CommandLineTest, WholeArgumentsOfAnyLength) {
  const std::string longName(5000, 'l');
  std::string storage;
  system_.SetArguments({"qort", longName, "x"});
  EXPECT_EQ(WholeCommandLineArgument(1, storage), longName);
  EXPECT_TRUE(CommandLineArgument(1).WasCut());
  EXPECT_EQ(WholeCommandLineArgument(3, storage), "");
  // The quoted blank belongs to the token, which makes argument 2 5005 bytes long.
  system_.SetRawCommandLine("first \"" + longName + " tail\" x");
  EXPECT_EQ(WholeCommandLineArgument(2, storage), longName + " tail");
  EXPECT_EQ(WholeCommandLineArgument(3, storage), "x");
  EXPECT_EQ(WholeCommandLineArgument(4, storage), "");
  // Index 0 is empty here, whereas CommandLineArgument gives the program path for it.
  EXPECT_EQ(WholeCommandLineArgument(0, storage), "");
}

TEST_F(CommandLineTest, ThousandsOfArgumentsAreCountedToTheEnd) {
  std::vector<std::string> argv{"qort"};
  // Argument n holds "a" followed by n - 1, so number 3000 is "a2999".
  for (int i = 0; i < 3000; ++i) argv.push_back("a" + std::to_string(i));
  system_.SetArguments(argv);
  EXPECT_EQ(CommandLineArgument(3000).View(), "a2999");
  EXPECT_TRUE(CommandLineArgument(3001).Empty());
}

TEST(NextArgumentTokenTest, StopsAtTheEndingByteAndNeverPassesTheNul) {
  const char text[] = "  ab\"c d\" e";
  ShortText token;
  const char* stop = NextArgumentToken(text, token);
  EXPECT_EQ(token.View(), "abc d");
  // Offset 9 is the blank behind the closing quote; the blank at offset 6 lies inside the quotes
  // and does not stop the scan.
  EXPECT_EQ(stop, text + 9);
  stop = NextArgumentToken(stop, token);
  EXPECT_EQ(token.View(), "e");
  EXPECT_EQ(*stop, '\0');
  // A scan that starts on the NUL stays there and clears the token, so repeated calls can end on
  // an empty token.
  EXPECT_EQ(NextArgumentToken(stop, token), stop);
  EXPECT_TRUE(token.Empty());
  const char unclosed[] = "\"abc";
  stop = NextArgumentToken(unclosed, token);
  EXPECT_EQ(stop, unclosed + 4);
}

}  // namespace
}  // namespace qort
