#include "tool/dispatch.h"

#include <string>
#include <string_view>

#include "lifecycle/termination.h"
#include "platform/error_numbers.h"
#include "services/command_line.h"
#include "tool/refresh.h"
#include "tool/screens.h"

namespace qort {

ShortText SemaphoreName;
std::string_view SemaphoreNameAsGiven;

namespace {

constexpr std::string_view kHelpSwitches[] = {"?", "/?", "-?"};
// The options of GNU tools: without them `qort --help` would quietly create a file of that
// name.
constexpr std::string_view kHelpOption = "--help";
constexpr std::string_view kVersionOption = "--version";
constexpr std::string_view kEndOfOptions = "--";
constexpr std::string_view kOptionStart = "-";

// One argument: the token, and the argument as the system passed it, if it did.
struct Argument {
  ShortText token;
  std::string_view passed;
  bool hasPassed = false;
};

Argument ReadArgument(std::int32_t index) {
  Argument argument;
  argument.token = CommandLineArgument(index);
  argument.hasPassed = PassedArgument(index, &argument.passed);
  return argument;
}

ArgumentOutcome Classify(const Argument& argument, bool optionsEnded) {
  return ClassifyArgument(argument.token, argument.hasPassed ? &argument.passed : nullptr,
                          optionsEnded);
}

}  // namespace

std::string_view EchoedSemaphoreName() {
  return SemaphoreName.WasCut() && SemaphoreNameAsGiven.size() > SemaphoreName.Length()
             ? SemaphoreNameAsGiven
             : SemaphoreName.View();
}

ArgumentOutcome ClassifyArgument(const ShortText& token, const std::string_view* passed,
                                 bool optionsEnded, const ShellCommands& commands) {
  if (passed != nullptr) {
    if (passed->empty()) return ArgumentOutcome::kUsage;
    // Too long to hold: the refresh refuses it whole, whatever the token.
    if (passed->size() > ShortText::kCapacity) return ArgumentOutcome::kRefresh;
    if (token.View() != *passed) return ArgumentOutcome::kRefuse;
  }
  if (token.Empty()) return ArgumentOutcome::kUsage;
  if (optionsEnded) return ArgumentOutcome::kRefresh;
  for (std::string_view helpSwitch : kHelpSwitches) {
    if (token.View() == helpSwitch) return ArgumentOutcome::kHelp;
  }
  if (token.View() == kHelpOption) return ArgumentOutcome::kHelpText;
  if (token.View() == kVersionOption) return ArgumentOutcome::kVersion;
  if (token.View() == kEndOfOptions) return ArgumentOutcome::kEndOfOptions;
  // "-" alone is a name, as it is to the shell's own tools that take files.
  if (commands.RefusesUnknownOptions() && token.View().starts_with(kOptionStart) &&
      token.View() != kOptionStart) {
    return ArgumentOutcome::kUnknownOption;
  }
  return ArgumentOutcome::kRefresh;
}

void DispatchArguments() {
  std::int32_t index = 1;
  Argument argument = ReadArgument(index);
  ArgumentOutcome outcome = Classify(argument, false);
  if (outcome == ArgumentOutcome::kEndOfOptions) {
    argument = ReadArgument(++index);
    outcome = Classify(argument, true);
  }
  if (argument.hasPassed) {
    SemaphoreName.Clear();
    SemaphoreName.Append(argument.passed);
  } else {
    SemaphoreName = argument.token;
  }
  SemaphoreNameAsGiven = {};
  if (SemaphoreName.WasCut()) {
    // A token too long for SemaphoreName, whole, for the report that refuses it; made only
    // then, so that a run that needs none pays nothing for it.
    static std::string wholeToken;
    SemaphoreNameAsGiven =
        argument.hasPassed ? argument.passed : WholeCommandLineArgument(index, wholeToken);
  }
  switch (outcome) {
    case ArgumentOutcome::kUsage:
      ShowUsage();
      EndProgram(kExitUsage);
    case ArgumentOutcome::kHelp:
      ShowHelp();
      EndProgram(0);
    case ArgumentOutcome::kHelpText:
      WriteHelpText();
      EndProgram(0);
    case ArgumentOutcome::kVersion:
      WriteVersionText();
      EndProgram(0);
    case ArgumentOutcome::kUnknownOption:
      // Nothing is touched: a script that meant a file learns it from the status.
      ShowUnknownOption(EchoedSemaphoreName());
      EndProgram(kExitUsage);
    case ArgumentOutcome::kRefuse:
      // Nothing of the name reaches the file system; the report echoes it as passed.
      RefuseSemaphore(static_cast<std::int32_t>(kErrorNameNotAsPassed));
    case ArgumentOutcome::kEndOfOptions:  // only ever argument 1
    case ArgumentOutcome::kRefresh:
      return;
  }
}

}  // namespace qort
