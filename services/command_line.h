// The program's command-line arguments, by index, split from the argument string by fixed
// separator and quoting rules. Nothing is cached: every call scans the command line afresh.
#ifndef QORT_SERVICES_COMMAND_LINE_H_
#define QORT_SERVICES_COMMAND_LINE_H_

#include <cstdint>
#include <string_view>

#include "services/short_text.h"

namespace qort {

// Reads one token of a NUL-terminated string, starting at `position`: separators (codes 1 to
// 32) and pairs of double quotes in front of it are skipped; a double quote opens a stretch
// that runs, separators included, to the next double quote or the end, and the token goes on
// after it. Returns the position of the byte that ended the token (a NUL or a separator),
// which is not consumed. Never reads past the terminating NUL.
const char* NextArgumentToken(const char* position, ShortText& token);

// Index 0: the program's full path. Index 1 and above: that token of the argument string, or
// the empty text when there are fewer. A negative index: the empty text.
ShortText CommandLineArgument(std::int32_t index);

// Argument `index` (1 and above) as the system passed it to the process, on a system that
// hands over its arguments already split and builds the command line from them; there a
// token of CommandLineArgument may differ from it (a double quote in an argument has no
// escape). False on a system that hands over the command line itself, whose tokens are the
// arguments, and for an index beyond the last argument.
bool PassedArgument(std::int32_t index, std::string_view* argument);

}  // namespace qort

#endif  // QORT_SERVICES_COMMAND_LINE_H_
