// The console of the process, opened by name (CONIN$, CONOUT$) rather than taken from the
// standard handles, which may be files or pipes while a console shows.
#ifndef QORT_PLATFORM_WIN32_CONSOLE_HANDLE_H_
#define QORT_PLATFORM_WIN32_CONSOLE_HANDLE_H_

namespace qort {

// The console's input buffer ("CONIN$") or screen buffer ("CONOUT$") for reading and
// writing, or null when the process has no console.
void* OpenConsole(const char* name);

// True when `handle` is the console's input buffer or a screen buffer (a standard handle
// that shows on the console), not a file, a pipe or another character device.
bool IsConsole(void* handle);

}  // namespace qort

#endif  // QORT_PLATFORM_WIN32_CONSOLE_HANDLE_H_
