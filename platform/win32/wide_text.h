// UTF-8, which the program carries its names in, to and from the UTF-16 of the system's W
// calls.
#ifndef QORT_PLATFORM_WIN32_WIDE_TEXT_H_
#define QORT_PLATFORM_WIN32_WIDE_TEXT_H_

#include <string>
#include <string_view>

namespace qort {

// `wide` (NUL-terminated) as UTF-8. A lone surrogate, which UTF-8 cannot carry, becomes the
// byte 0xFF, which no UTF-8 text holds, so that the text can never be taken for another
// name; `exact` (may be null) tells whether that was needed.
std::string Utf8FromWide(const wchar_t* wide, bool* exact = nullptr);

// `text` as UTF-16, NUL-terminated; false for a text that is not UTF-8.
bool WideFromUtf8(std::string_view text, std::wstring* wide);

}  // namespace qort

#endif  // QORT_PLATFORM_WIN32_WIDE_TEXT_H_
