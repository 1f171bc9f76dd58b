// Phase 1 of the tool: argument 1 decides between the usage reminder, the help page (on the
// screen, or as text for a script), the version, and the refresh of the semaphore file;
// after "--" as argument 1, argument 2 is the name.
#ifndef QORT_TOOL_DISPATCH_H_
#define QORT_TOOL_DISPATCH_H_

#include <cstdint>
#include <string_view>

#include "platform/shell_commands.h"
#include "services/short_text.h"

namespace qort {

// The exit code after the usage reminder: nothing was refreshed, as after a failed refresh,
// so that a script calling `qort "$FLAG"` with FLAG unset sees that no flag was made.
inline constexpr std::int32_t kExitUsage = 2;

// The name: at most 255 characters, and WasCut() when it was longer, so that the refresh can
// refuse it instead of using a shortened name. Where the system passed the argument split, it
// is that argument, never a token that differs from it.
extern ShortText SemaphoreName;
// A name too long for SemaphoreName, whole, as the user gave it; empty otherwise.
extern std::string_view SemaphoreNameAsGiven;

// The name as the reports echo it: whole, however long.
std::string_view EchoedSemaphoreName();

enum class ArgumentOutcome {
  kUsage,          // the usage reminder
  kHelp,           // the help page on the screen
  kHelpText,       // the help page as plain text on standard output
  kVersion,        // the version on standard output
  kEndOfOptions,   // "--": the next argument is the name
  kRefresh,        // a file name
  kRefuse,         // a name that is not the one the user gave
  kUnknownOption,  // an option this program does not have, where options start with "-"
};

// Phase 1's choice for `token`, an argument as the command line gives it. `passed` is that
// argument as the system passed it split (null where there is none). An empty `passed` names
// no file and gives the usage reminder. A token that is not byte for byte `passed` would name
// a file the user did not name: it is refused. Then, in this order: an empty token gives the
// usage reminder; with `optionsEnded` anything else is a file name; "?", "/?" or "-?" give
// the help page; "--help", "--version" and "--" are as named. Where `commands` refuse unknown
// options, any other text that starts with "-" is one ("-" alone is not). The rest are names.
ArgumentOutcome ClassifyArgument(const ShortText& token, const std::string_view* passed = nullptr,
                                 bool optionsEnded = false,
                                 const ShellCommands& commands = kShellCommands);

// Reads the arguments into SemaphoreName. Ends the program with kExitUsage after the usage
// reminder (after the unknown option's line too), with 0 after the help page or the version, and
// with the create report when the name is refused; returns only with a file name in SemaphoreName.
void DispatchArguments();

}  // namespace qort

#endif  // QORT_TOOL_DISPATCH_H_
