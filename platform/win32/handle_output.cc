#include "platform/win32/handle_output.h"

#include <windows.h>

namespace qort {
namespace {

// The process's standard error; null when it has none.
HANDLE StandardError() {
  const HANDLE handle = GetStdHandle(STD_ERROR_HANDLE);
  return handle == INVALID_HANDLE_VALUE ? nullptr : handle;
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

}  // namespace qort
