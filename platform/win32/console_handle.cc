#include "platform/win32/console_handle.h"

#include <windows.h>

namespace qort {

void* OpenConsole(const char* name) {
  const HANDLE console =
      CreateFileA(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                  OPEN_EXISTING, 0, nullptr);
  if (console == INVALID_HANDLE_VALUE) return nullptr;
  // Without a console behind it (a detached process) the name opens, but is no console.
  if (IsConsole(console)) return console;
  CloseHandle(console);
  return nullptr;
}

bool IsConsole(void* handle) {
  DWORD mode;
  return GetConsoleMode(static_cast<HANDLE>(handle), &mode) != FALSE;
}

}  // namespace qort
