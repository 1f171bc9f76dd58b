// The program's command-line arguments, by index: on a system that hands them over split
// (POSIX argv), as they were handed over; elsewhere split from the argument string by fixed
// separator and quoting rules. Nothing is cached: every call scans the command line afresh.
#ifndef QORT_SERVICES_COMMAND_LINE_H_
#define QORT_SERVICES_COMMAND_LINE_H_

#include <cstdint>
#include <string>
#include <string_view>

#include "services/short_text.h"

namespace qort {

// Reads one token of a NUL-terminated string, starting at `position`: separators (codes 1 to
// 32) and pairs of double quotes in front of it are skipped; a double quote opens a stretch
// that runs, separators included, to the next double quote or the end, and the token goes on
// after it. Returns the position of the byte that ended the token (a NUL or a separator),
// which is not consumed. Never reads past the terminating NUL.
const char* NextArgumentToken(const char* position, ShortText& token);

// Index 0: the program's full path. Index 1 and above: that argument (at most its first
// 255 bytes, WasCut() telling of the rest), or the empty text when there are fewer. A
// negative index: the empty text.
ShortText CommandLineArgument(std::int32_t index);

// Argument `index` (1 and above) whole, however long: as handed over on a system that hands
// its arguments over split, elsewhere the token collected in full into `storage`, into which
// the result then points. Empty beyond the last argument.
std::string_view WholeCommandLineArgument(std::int32_t index, std::string& storage);

// Argument `index` (1 and above) as the system passed it split. Where the arguments are
// handed over split, it is the argument itself. Where the system hands over one command line,
// it is the C runtime's split of that line, if the platform has one; a token may differ from
// it, as a double quote has no escape on the command line. False without one, and for an
// index beyond the last argument.
bool PassedArgument(std::int32_t index, std::string_view* argument);

}  // namespace qort

#endif  // QORT_SERVICES_COMMAND_LINE_H_
