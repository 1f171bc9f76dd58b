/*
 * Converts text between UTF-16 and UTF-8, sizing the result with one system call and filling it
 * with a second. Both directions convert strictly, so malformed input shows as a failed sizing
 * call: one then goes on piece by piece, the other refuses the text.
 */
#include "platform/win32/wide_text.h"

#include <windows.h>

namespace qort {
namespace {

constexpr char kNoUtf8Byte = '\xFF';

}  // namespace

std::string Utf8FromWide(const wchar_t* wide, bool* exact) {
  if (exact != nullptr) *exact = true;
  std::string text;
  if (wide == nullptr || *wide == L'\0') return text;
  // The -1 makes the count include the NUL: "ab" gives 3, and pop_back leaves 2.
  const int length =
      WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, wide, -1, nullptr, 0, nullptr, nullptr);
  if (length > 0) {
    text.resize(static_cast<std::size_t>(length));
    WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, wide, -1, text.data(), length, nullptr,
                        nullptr);
    text.pop_back();  // the NUL
    return text;
  }
  // Character by character, with a lone surrogate as the one byte no UTF-8 text has.
  if (exact != nullptr) *exact = false;
  for (const wchar_t* at = wide; *at != L'\0';) {
    // At the end of the text at[1] is the NUL, no low surrogate, so a final high surrogate counts
    // as one unit.
    const bool pair = *at >= 0xD800 && *at <= 0xDBFF && at[1] >= 0xDC00 && at[1] <= 0xDFFF;
    const int units = pair ? 2 : 1;
    char bytes[4];
    const int made = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, at, units, bytes,
                                         sizeof bytes, nullptr, nullptr);
    if (made > 0) {
      text.append(bytes, static_cast<std::size_t>(made));
    } else {
      text.push_back(kNoUtf8Byte);
    }
    at += units;
  }
  return text;
}

bool WideFromUtf8(std::string_view text, std::wstring* wide) {
  wide->clear();
  // The system call fails on a size of 0, so without this test an empty text would be refused.
  if (!text.empty()) {
    const int size = static_cast<int>(text.size());
    const int length =
        MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), size, nullptr, 0);
    if (length <= 0) return false;
    wide->resize(static_cast<std::size_t>(length));
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), size, wide->data(), length);
  }
  return true;
}

}  // namespace qort
