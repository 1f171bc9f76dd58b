#include "tool/dispatch.h"

#include <string_view>

#include "lifecycle/termination.h"
#include "platform/error_numbers.h"
#include "services/command_line.h"
#include "tool/refresh.h"
#include "tool/screens.h"

namespace qort {

ShortText SemaphoreName;

namespace {

// "--help" as well, the habit of GNU tools: without it `qort --help` would quietly create a
// file of that name.
constexpr std::string_view kHelpSwitches[] = {"?", "/?", "-?", "--help"};

}  // namespace

ArgumentOutcome ClassifyArgument(const ShortText& token, const std::string_view* passed) {
  if (passed != nullptr) {
    if (passed->empty()) return ArgumentOutcome::kUsage;
    // Too long to hold: the refresh refuses it whole, whatever the token.
    if (passed->size() > ShortText::kCapacity) return ArgumentOutcome::kRefresh;
    if (token.View() != *passed) return ArgumentOutcome::kRefuse;
  }
  if (token.Empty()) return ArgumentOutcome::kUsage;
  for (std::string_view helpSwitch : kHelpSwitches) {
    if (token.View() == helpSwitch) return ArgumentOutcome::kHelp;
  }
  return ArgumentOutcome::kRefresh;
}

void DispatchArguments() {
  const ShortText token = CommandLineArgument(1);
  std::string_view passed;
  const bool passedSplit = PassedArgument(1, &passed);
  SemaphoreName = passedSplit ? ShortText(passed) : token;
  switch (ClassifyArgument(token, passedSplit ? &passed : nullptr)) {
    case ArgumentOutcome::kUsage:
      ShowUsage();
      EndProgram(0);
    case ArgumentOutcome::kHelp:
      ShowHelp();
      EndProgram(0);
    case ArgumentOutcome::kRefuse:
      // Nothing of the name reaches the file system; the report echoes it as passed.
      RefuseSemaphore(static_cast<std::int32_t>(kErrorNameNotAsPassed));
    case ArgumentOutcome::kRefresh:
      return;
  }
}

}  // namespace qort
