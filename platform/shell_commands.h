// The tool's commands as a user types them into this system's command interpreter: the
// example that the usage reminder and the help page show, and the command for the help page.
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
};
inline constexpr ShellCommands kPosixShellCommands = {"qort RESCAN.NOW", "qort '?'"};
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
