// The command line that the argument scanner reads, from the line that Windows keeps for the
// process (GetCommandLineW, as UTF-8) as it stands:
//
//     NUL, program path, NUL, program-name field, NUL, argument string, NUL
//
// The program-name field is the line's first word as Windows itself finds it (up to the
// next blank or tab, or a double-quoted stretch when the line starts with a double quote);
// the argument string is everything after it, unchanged.
#ifndef QORT_PLATFORM_WIN32_WIN32_COMMAND_LINE_H_
#define QORT_PLATFORM_WIN32_WIN32_COMMAND_LINE_H_

#include <cstddef>
#include <string>
#include <string_view>

namespace qort {

// The image, leading NUL included. The program-name field, what DosGetInfoBlocks reports as
// pib_pchcmd, starts at ProgramNameFieldOffset(programPath).
std::string Win32CommandLineImage(std::string_view programPath, std::string_view commandLine);
constexpr std::size_t ProgramNameFieldOffset(std::string_view programPath) {
  return programPath.size() + 2;
}

}  // namespace qort

#endif  // QORT_PLATFORM_WIN32_WIN32_COMMAND_LINE_H_
