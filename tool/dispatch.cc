#include "tool/dispatch.h"

#include <string_view>

#include "lifecycle/termination.h"
#include "services/command_line.h"
#include "tool/screens.h"

namespace qort {

ShortText SemaphoreName;

namespace {

// "--help" as well, the habit of GNU tools: without it `qort --help` would quietly create a
// file of that name.
constexpr std::string_view kHelpSwitches[] = {"?", "/?", "-?", "--help"};

}  // namespace

ArgumentOutcome ClassifyArgument(const ShortText& argument) {
  if (argument.Empty()) return ArgumentOutcome::kUsage;
  for (std::string_view helpSwitch : kHelpSwitches) {
    if (argument.View() == helpSwitch) return ArgumentOutcome::kHelp;
  }
  return ArgumentOutcome::kRefresh;
}

void DispatchArguments() {
  SemaphoreName = CommandLineArgument(1);
  switch (ClassifyArgument(SemaphoreName)) {
    case ArgumentOutcome::kUsage:
      ShowUsage();
      EndProgram(0);
    case ArgumentOutcome::kHelp:
      ShowHelp();
      EndProgram(0);
    case ArgumentOutcome::kRefresh:
      return;
  }
}

}  // namespace qort
