/*
 * Answers the control program's calls with Win32 ones and passes failures back as the system's own
 * error numbers. File calls turn a handle number into a system handle through SystemHandle, and
 * names holding a wildcard are refused before the system sees them. The information blocks are
 * members of the object, and callers get pointers to them, so the object must outlive their use.
 * The must-complete depth is kept outside it, in one counter for the process. DosExit runs the
 * exit action and then ends the process.
 */
#include "platform/win32/doscalls.h"

#include <windows.h>

#include <cstring>
#include <string_view>

#include "platform/directory_entry.h"
#include "platform/win32/console_handle.h"
#include "platform/win32/open_flags.h"
#include "platform/win32/signals.h"

namespace qort {
namespace {

constexpr HDir kOnlySearchHandle = 1;
constexpr std::size_t kPathCapacity = 32768;  // the longest path Windows knows
constexpr HFile kLastStandardHandle = 2;
// Indexed by handle number, so the order must stay input, output, error.
constexpr DWORD kStandardHandles[] = {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE};
// The attribute bits that Windows and the directory entries share.
constexpr DWORD kEntryAttributeBits = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN |
                                      FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_DIRECTORY |
                                      FILE_ATTRIBUTE_ARCHIVE;

// Call this straight after the call that failed: any later system call may overwrite the thread's
// error number.
ApiRet LastError() {
  return static_cast<ApiRet>(GetLastError());
}

// Handles 0, 1 and 2 are the standard handles; every other handle is the kernel's own, whose
// value fits 32 bits (and is a multiple of 4, never 0-2).
HANDLE SystemHandle(HFile handle) {
  // Looked up on each use, so a standard handle replaced through SetStdHandle takes effect at
  // once.
  if (handle >= 0 && handle <= kLastStandardHandle) return GetStdHandle(kStandardHandles[handle]);
  return reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(handle));
}

// `name` must not be null, since strpbrk reads it unchecked.
bool HasWildcard(const char* name) {
  return std::strpbrk(name, "*?") != nullptr;
}

// The UTC date and time of a file time; a time Windows cannot convert counts as its first.
CivilTime UtcCivilTime(const FILETIME& fileTime) {
  SYSTEMTIME civil;
  if (!FileTimeToSystemTime(&fileTime, &civil)) return CivilTime{};
  return CivilTime{civil.wYear, civil.wMonth,  civil.wDay,
                   civil.wHour, civil.wMinute, civil.wSecond};
}

}  // namespace

Win32ControlProgram::Win32ControlProgram() {
  threadBlock2_.tib2_ultid = 1;
  // This is an address inside the object itself: a copy would still point at the original's block.
  threadBlock_.tib_ptib2 = &threadBlock2_;
  processBlock_.pib_ultype = PT_WINDOWABLEVIO;
}

ApiRet Win32ControlProgram::DosGetInfoBlocks(ThreadInfoBlock** thread, ProcessInfoBlock** process) {
  if (process != nullptr) {
    // Built on first use: a run that never asks for its arguments pays nothing for them.
    if (!commandLineBuilt_) {
      static char path[kPathCapacity];
      const DWORD length = GetModuleFileNameA(nullptr, path, sizeof path);
      // GetModuleFileNameA gives 0 on failure and the full buffer size when the path was cut, so
      // either case leaves the program path empty rather than partial.
      const std::string_view programPath =
          length > 0 && length < sizeof path ? std::string_view(path, length) : std::string_view();
      const char* line = GetCommandLineA();
      commandLine_ = Win32CommandLineImage(programPath, line != nullptr ? line : "");
      commandLineOffset_ = ProgramNameFieldOffset(programPath);
      commandLineBuilt_ = true;
    }
    // Points into commandLine_'s own buffer. The built flag keeps later calls from reassigning the
    // string, which could leave pointers already handed out dangling.
    processBlock_.pib_pchcmd = commandLine_.data() + commandLineOffset_;
    *process = &processBlock_;
  }
  if (thread != nullptr) *thread = &threadBlock_;
  return NO_ERROR;
}

ApiRet Win32ControlProgram::DosOpen(const char* name, HFile* handle, std::uint32_t* action,
                                    std::uint32_t /*size*/, std::uint32_t /*attribute*/,
                                    std::uint32_t openFlags, std::uint32_t openMode,
                                    void* /*extendedAttributes*/) {
  Win32OpenArguments open;
  if (!Win32OpenFlags(openFlags, openMode, &open)) return ERROR_INVALID_PARAMETER;
  // CreateFileA expands no wildcard, but takes "?" of a "\\?\" prefix and both characters in
  // device paths its own way: a name that the existence test cannot find is refused here too.
  if (HasWildcard(name)) return ERROR_INVALID_NAME;
  // The null security attributes also mean that child processes do not inherit the handle.
  const HANDLE file = CreateFileA(name, open.desiredAccess, open.shareMode, nullptr,
                                  open.disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
  // CreateFileA signals failure with INVALID_HANDLE_VALUE, not null; `*handle` is then left as it
  // was.
  if (file == INVALID_HANDLE_VALUE) return LastError();
  *handle = static_cast<HFile>(reinterpret_cast<std::intptr_t>(file));
  if (action != nullptr) *action = 0;
  return NO_ERROR;
}

ApiRet Win32ControlProgram::DosWrite(HFile handle, const void* buffer, std::uint32_t count,
                                     std::uint32_t* written) {
  DWORD done = 0;
  const BOOL wrote = WriteFile(SystemHandle(handle), buffer, count, &done, nullptr);
  // The error number is taken before the pending signal is handled, which may make system calls of
  // its own.
  const ApiRet result = wrote ? NO_ERROR : LastError();
  // Stored on failure too, so the caller sees how much went out.
  if (written != nullptr) *written = done;
  // A writing program is mostly inside the system: Ctrl-C typed meanwhile arrives here.
  TakePendingSignal();
  return result;
}

ApiRet Win32ControlProgram::DosClose(HFile handle) {
  return CloseHandle(SystemHandle(handle)) ? NO_ERROR : LastError();
}

ApiRet Win32ControlProgram::DosDelete(const char* name) {
  if (HasWildcard(name)) return ERROR_INVALID_NAME;
  return DeleteFileA(name) ? NO_ERROR : LastError();
}

ApiRet Win32ControlProgram::DosQueryHType(HFile handle, std::uint32_t* type,
                                          std::uint32_t* deviceAttribute) {
  // GetFileType returns FILE_TYPE_UNKNOWN both for an error and for a type it cannot name. Only
  // the error number tells them apart, so a stale one must be cleared first.
  SetLastError(NO_ERROR);
  const HANDLE system = SystemHandle(handle);
  bool console = false;
  switch (GetFileType(system)) {
    case FILE_TYPE_CHAR:
      *type = HANDTYPE_DEVICE;
      // NUL and serial ports are character devices too, so the type alone does not prove a
      // console.
      console = IsConsole(system);
      break;
    case FILE_TYPE_PIPE:
      *type = HANDTYPE_PIPE;
      break;
    case FILE_TYPE_DISK:
      *type = HANDTYPE_FILE;
      break;
    default:
      // Unknown without an error counts as a file.
      if (GetLastError() != NO_ERROR) return LastError();
      *type = HANDTYPE_FILE;
      break;
  }
  if (deviceAttribute != nullptr) *deviceAttribute = console ? DEVICE_ATTRIBUTE_CONSOLE : 0;
  return NO_ERROR;
}

ApiRet Win32ControlProgram::DosFindFirst(const char* name, HDir* dir, std::uint32_t attributeMask,
                                         FileFindBuf3* buffer, std::uint32_t bufferSize,
                                         std::uint32_t* count, std::uint32_t level) {
  if (level != FIL_STANDARD || bufferSize < sizeof(FileFindBuf3)) return ERROR_INVALID_PARAMETER;
  // A pattern counts as a missing file here, while DosOpen and DosDelete answer
  // ERROR_INVALID_NAME; MeaningOfErrorNumber gives the two different meanings.
  if (HasWildcard(name)) return ERROR_FILE_NOT_FOUND;
  WIN32_FILE_ATTRIBUTE_DATA status;
  if (!GetFileAttributesExA(name, GetFileExInfoStandard, &status)) return LastError();
  const std::uint32_t attributes = status.dwFileAttributes & kEntryAttributeBits;
  // A directory is found only when the mask asks for directories.
  if ((attributes & FILE_DIRECTORY) != 0 && (attributeMask & FILE_DIRECTORY) == 0) {
    return ERROR_FILE_NOT_FOUND;
  }
  // Widened before the shift, or the high half would be lost: high 1 and low 5 give 4294967301.
  const std::uint64_t size =
      (static_cast<std::uint64_t>(status.nFileSizeHigh) << 32) | status.nFileSizeLow;
  FillDirectoryEntry(name, "\\/:", attributes, size, UtcCivilTime(status.ftLastWriteTime), buffer);
  *dir = kOnlySearchHandle;
  if (count != nullptr) *count = 1;
  return NO_ERROR;
}

ApiRet Win32ControlProgram::DosFindClose(HDir dir) {
  // A search holds nothing open, so there is only the number to check, and closing twice succeeds.
  return dir == kOnlySearchHandle ? NO_ERROR : ERROR_INVALID_HANDLE;
}

ApiRet Win32ControlProgram::DosQueryModuleName(HModule /*module*/, std::uint32_t size,
                                               char* buffer) {
  // The failure path below writes buffer[0], which needs at least one byte.
  if (size == 0) return ERROR_INVALID_PARAMETER;
  const DWORD length = GetModuleFileNameA(nullptr, buffer, size);
  // A length equal to `size` means the path was cut: with size 4, "C:\a.exe" gives 4, and the
  // caller gets an empty string instead of "C:\".
  if (length == 0 || length >= size) {
    buffer[0] = '\0';
    return length == 0 ? LastError() : ERROR_INSUFFICIENT_BUFFER;
  }
  return NO_ERROR;
}

ApiRet Win32ControlProgram::DosSetSignalExceptionFocus(std::uint32_t flag, std::uint32_t* count) {
  // Filled in before the flag is checked, so a refused flag still gets a count.
  if (count != nullptr) *count = 1;
  if (flag != SIG_SETFOCUS) return ERROR_INVALID_PARAMETER;
  InstallConsoleBreakHandlers(this);
  return NO_ERROR;
}

ApiRet Win32ControlProgram::DosEnterMustComplete(std::uint32_t* nesting) {
  const std::uint32_t depth = EnterMustComplete();
  if (nesting != nullptr) *nesting = depth;
  return NO_ERROR;
}

ApiRet Win32ControlProgram::DosExitMustComplete(std::uint32_t* nesting) {
  // Two enters and three exits report 1, 2, 1, 0, 0: the depth stops at zero.
  const std::uint32_t depth = ExitMustComplete();
  if (nesting != nullptr) *nesting = depth;
  return NO_ERROR;
}

void Win32ControlProgram::DosExit(std::uint32_t /*action*/, std::uint32_t code) {
  // Must come first, as ExitProcess does not return.
  if (exitAction_ != nullptr) exitAction_();
  ExitProcess(code);
}

}  // namespace qort
