// The usage reminder and the help page on the screen; the help page and the version as text
// on standard output, for scripts and pagers.
#ifndef QORT_TOOL_SCREENS_H_
#define QORT_TOOL_SCREENS_H_

#include <string_view>

namespace qort {

void ShowUsage();
void ShowHelp();

// A line that names `option` (as data) as an unknown one and gives the commands that name a
// file so, then the usage reminder.
void ShowUnknownOption(std::string_view option);

// The help page as plain text, with its paragraph breaks; "qort VERSION" and a line end.
// Both end the program as WriteToStandardOutput says when the write fails.
void WriteHelpText();
void WriteVersionText();

}  // namespace qort

#endif  // QORT_TOOL_SCREENS_H_
