// The tool's commands as a user types them into this system's command interpreter: the
// example that the usage reminder and the help page show, the command for the help page, and
// how a name that looks like an option is given.
// A POSIX shell expands an unquoted "?" as a wildcard (with a one-character file in the
// directory, `qort ?` would refresh that file), and its commands are lower case, so there
// the help switch is quoted. The interpreters of OS/2 and Win32 take "?" as it stands.
#ifndef QORT_PLATFORM_SHELL_COMMANDS_H_
#define QORT_PLATFORM_SHELL_COMMANDS_H_

#include <string_view>

namespace qort {

struct ShellCommands {
  std::string_view example;
  std::string_view help;
  // A POSIX shell's programs take options that start with "-": there any other argument 1
  // that starts with one is an unknown option, refused rather than made into a file, and
  // these commands, each followed by the argument, name a file of that name. Empty where such
  // an argument is a name (on Win32 the switches are "?", "/?" and "-?" alone).
  std::string_view nameAfterEndOfOptions = {};
  std::string_view nameInThisDirectory = {};

  constexpr bool RefusesUnknownOptions() const { return !nameAfterEndOfOptions.empty(); }
};
inline constexpr ShellCommands kPosixShellCommands = {"qort RESCAN.NOW", "qort '?'", "qort -- ",
                                                      "qort ./"};
inline constexpr ShellCommands kWin32ShellCommands = {"QORT RESCAN.NOW", "QORT ?"};

#if defined(_WIN32)
inline constexpr ShellCommands kShellCommands = kWin32ShellCommands;
#else
inline constexpr ShellCommands kShellCommands = kPosixShellCommands;
#endif
inline constexpr std::string_view kExampleCommand = kShellCommands.example;
inline constexpr std::string_view kHelpCommand = kShellCommands.help;

}  // namespace qort

#endif  // QORT_PLATFORM_SHELL_COMMANDS_H_
