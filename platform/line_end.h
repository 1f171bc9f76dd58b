// The line end of the system's text files: LF on POSIX, CR LF on Win32. The failure reports
// and the text written for scripts end their lines with it.
#ifndef QORT_PLATFORM_LINE_END_H_
#define QORT_PLATFORM_LINE_END_H_

#include <string_view>

namespace qort {

#if defined(_WIN32)
inline constexpr std::string_view kTextLineEnd = "\r\n";
#else
inline constexpr std::string_view kTextLineEnd = "\n";
#endif

}  // namespace qort

#endif  // QORT_PLATFORM_LINE_END_H_
