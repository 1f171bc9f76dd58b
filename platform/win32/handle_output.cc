#include "platform/win32/handle_output.h"

#include <windows.h>

namespace qort {

bool StandardErrorOutput::Open() const {
  const HANDLE handle = GetStdHandle(STD_ERROR_HANDLE);
  return handle != nullptr && handle != INVALID_HANDLE_VALUE;
}

bool StandardErrorOutput::Write(const char* bytes, std::size_t count) {
  if (!Open()) return false;
  const HANDLE handle = GetStdHandle(STD_ERROR_HANDLE);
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
