#include "platform/error_meaning.h"

#include <windows.h>

#include <string_view>

namespace qort {

// The message table was written for the numbering that Windows keeps: 2 file not found, 3 a
// path that cannot be, 4 too many open files, 5 access denied.
ErrorMeaning MeaningOfErrorNumber(std::int32_t number) {
  switch (number) {
    case ERROR_FILE_NOT_FOUND:
      return ErrorMeaning::kFileNotFound;
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_FILENAME_EXCED_RANGE:
      return ErrorMeaning::kInvalidFileName;
    case ERROR_TOO_MANY_OPEN_FILES:
      return ErrorMeaning::kTooManyOpenFiles;
    case ERROR_ACCESS_DENIED:
    case ERROR_WRITE_PROTECT:
      return ErrorMeaning::kAccessDenied;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return ErrorMeaning::kDiskFull;
    default:
      return ErrorMeaning::kOther;
  }
}

namespace {

constexpr DWORD kMessageRoom = 512;  // wide characters
constexpr int kUtf8Room = 3 * kMessageRoom;
constexpr DWORD kUserLanguage = 0;  // the thread's, then the user's, then the system's

}  // namespace

void DescribeErrorNumber(std::int32_t number, ErrorWords& words) {
  WCHAR message[kMessageRoom];
  const DWORD length =
      FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                     static_cast<DWORD>(number), kUserLanguage, message, kMessageRoom, nullptr);
  if (length == 0) return;
  char text[kUtf8Room];
  const int bytes = WideCharToMultiByte(CP_UTF8, 0, message, static_cast<int>(length), text,
                                        kUtf8Room, nullptr, nullptr);
  if (bytes <= 0) return;
  std::string_view words8(text, static_cast<std::size_t>(bytes));
  // The message ends with a full stop and a line end, and some wrap inside: one line of words.
  while (!words8.empty() && (words8.back() == '\r' || words8.back() == '\n' ||
                             words8.back() == ' ' || words8.back() == '.')) {
    words8.remove_suffix(1);
  }
  bool blank = false;
  for (char c : words8) {
    const bool lineBreak = c == '\r' || c == '\n';
    if (lineBreak && blank) continue;
    words.Append(lineBreak ? ' ' : c);
    blank = lineBreak || c == ' ';
  }
}

}  // namespace qort
