#include "platform/win32/handle_output.h"

#include <windows.h>

#include <algorithm>

namespace qort {
namespace {

constexpr char kLineFeed = '\n';
constexpr char kCarriageReturn = '\r';
// Bytes taken at a time: the plain text's longest write, so that it leaves in one WriteFile.
constexpr std::size_t kPieceLength = 4096;

// The process's standard error; null when it has none.
HANDLE StandardError() {
  const HANDLE handle = GetStdHandle(STD_ERROR_HANDLE);
  return handle == INVALID_HANDLE_VALUE ? nullptr : handle;
}

bool WriteAll(HANDLE handle, const char* bytes, std::size_t count) {
  for (std::size_t written = 0; written < count;) {
    DWORD done = 0;
    if (!WriteFile(handle, bytes + written, static_cast<DWORD>(count - written), &done, nullptr) ||
        done == 0) {
      return false;
    }
    written += done;
  }
  return true;
}

}  // namespace

bool StandardErrorOutput::IsConsole() const {
  const HANDLE handle = StandardError();
  DWORD mode = 0;
  return handle != nullptr && GetConsoleMode(handle, &mode);
}

bool StandardErrorOutput::Write(const char* bytes, std::size_t count) {
  const HANDLE handle = StandardError();
  if (handle == nullptr) return false;
  char piece[2 * kPieceLength];  // room for a piece made of line ends only
  for (std::size_t taken = 0; taken < count;) {
    const std::size_t end = std::min(count, taken + kPieceLength);
    std::size_t length = 0;
    for (; taken < end; ++taken) {
      if (bytes[taken] == kLineFeed) piece[length++] = kCarriageReturn;
      piece[length++] = bytes[taken];
    }
    if (!WriteAll(handle, piece, length)) return false;
  }
  return true;
}

}  // namespace qort
