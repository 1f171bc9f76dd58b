// The report of an exception that nothing handled. Its lines: "Exception CLASS in module
// MODULE at ADDRESS.", the source file and line when the line table knows the address, and the
// exception's message with a full stop. Each line ends as the system's text files end one (LF
// on POSIX, CR LF on Win32), the last one too, so that what follows in a log or on a terminal
// starts a line of its own. The report goes to standard error in one write, past every file
// record, on a line of its own after whatever the screen showed there.
#ifndef QORT_LIFECYCLE_EXCEPTION_REPORT_H_
#define QORT_LIFECYCLE_EXCEPTION_REPORT_H_

#include <cstddef>

#include "lifecycle/exceptions.h"
#include "lifecycle/runtime_error.h"

namespace qort {

// The report is assembled in room for 259 characters, and expanded into room of the same
// size; what does not fit is cut at the end.
inline constexpr std::size_t kReportTextCapacity = 259;
using ReportText = BoundedText<kReportTextCapacity>;

// The module name shown when the system cannot give one.
inline constexpr std::string_view kFallbackModuleName = "qort";

// True while ShowExceptionReport runs: a failure inside the report shows nothing more.
extern bool ReportInProgress;

// Builds the report of `object` raised at `address` into `text` (not yet expanded).
void BuildExceptionReport(CodeAddress address, const RootObject* object, ReportText& text);

// Copies `text` into `out` with each LF as the system's line end, and a line end after the
// last line; a text cut at the room still ends with one.
void ExpandLineBreaks(std::string_view text, ReportText& out);

// Shows the report of `object`, unless a report is already in progress.
void ShowExceptionReport(CodeAddress address, const RootObject* object);

}  // namespace qort

#endif  // QORT_LIFECYCLE_EXCEPTION_REPORT_H_
