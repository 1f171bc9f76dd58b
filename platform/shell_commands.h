// The tool's commands as a user types them into this system's command interpreter: the
// example that the usage reminder and the help page show, and the command for the help page.
// A POSIX shell expands an unquoted "?" as a wildcard (with a one-character file in the
// directory, `qort ?` would refresh that file), and its commands are lower case, so there
// the help switch is quoted. The interpreters of OS/2 and Win32 take "?" as it stands.
#ifndef QORT_PLATFORM_SHELL_COMMANDS_H_
#define QORT_PLATFORM_SHELL_COMMANDS_H_

#include <string_view>

namespace qort {

#if defined(_WIN32)
inline constexpr std::string_view kExampleCommand = "QORT RESCAN.NOW";
inline constexpr std::string_view kHelpCommand = "QORT ?";
#else
inline constexpr std::string_view kExampleCommand = "qort RESCAN.NOW";
inline constexpr std::string_view kHelpCommand = "qort '?'";
#endif

}  // namespace qort

#endif  // QORT_PLATFORM_SHELL_COMMANDS_H_
