/* The floor of a semaphore refresh on Win32: only the calls that the job itself needs.
 *
 *     win32_floor NAME
 *
 * If NAME is a file it is deleted; NAME is then created empty and closed. Linked statically
 * with MinGW-w64, it imports KERNEL32 and msvcrt only, and the start-up benchmark under wine
 * compares qort.exe against it. Built with -DQORT_FLOOR_IMPORTS_USER32 it also imports USER32
 * (MessageBeep, never called), which shows what loading that library at start-up costs. */
#include <windows.h>

int main(int argc, char** argv) {
  if (argc < 2) return 1;
#ifdef QORT_FLOOR_IMPORTS_USER32
  if (argc > 2) MessageBeep(MB_ICONHAND);
#endif
  const char* name = argv[1];
  const DWORD attributes = GetFileAttributesA(name);
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
    if (!DeleteFileA(name)) return 2;
  }
  const HANDLE file = CreateFileA(name, GENERIC_READ | GENERIC_WRITE,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, NULL,
                                  CREATE_NEW, FILE_ATTRIBUTE_NORMAL, NULL);
  if (file == INVALID_HANDLE_VALUE) return 2;
  if (!CloseHandle(file)) return 2;
  return 0;
}
