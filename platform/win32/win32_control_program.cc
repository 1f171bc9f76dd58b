#include "platform/native_control_program.h"

#include <windows.h>

#include <cstring>
#include <string>
#include <string_view>

#include "platform/directory_entry.h"
#include "platform/error_numbers.h"
#include "platform/replacing_create.h"
#include "platform/win32/console_handle.h"
#include "platform/win32/device_names.h"
#include "platform/win32/entry_path.h"
#include "platform/win32/wide_text.h"
#include "platform/win32/win32_command_line.h"
#include "platform/win32/win32_open_flags.h"
#include "platform/win32/win32_signals.h"

namespace qort {
namespace {

constexpr std::size_t kPathCapacity = 32768;  // the longest path Windows knows, in UTF-16
constexpr std::size_t kMostUtf8BytesPerUnit = 3;
constexpr HFile kLastStandardHandle = 2;
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
constexpr DWORD kStandardHandles[] = {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE};
// The attribute bits that Windows and the directory entries share.
constexpr DWORD kEntryAttributeBits = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN |
                                      FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_DIRECTORY |
                                      FILE_ATTRIBUTE_ARCHIVE;

ApiRet LastError() {
  return static_cast<ApiRet>(GetLastError());
}

// Handles 0, 1 and 2 are the standard handles; every other handle is the kernel's own, whose
// value fits 32 bits (and is a multiple of 4, never 0-2).
HANDLE SystemHandle(HFile handle) {
  if (handle >= 0 && handle <= kLastStandardHandle) return GetStdHandle(kStandardHandles[handle]);
  return reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(handle));
}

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

// The final path of an open handle, as the system resolves it; empty when it has none.
std::wstring FinalPathOf(HANDLE handle) {
  std::wstring path(kPathCapacity, L'\0');
  const DWORD length = GetFinalPathNameByHandleW(handle, path.data(), kPathCapacity,
                                                 FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
  path.resize(length < kPathCapacity ? length : 0);
  return path;
}

// The final path of the directory `directory` (its separator may end it), empty when it
// cannot be opened.
std::wstring FinalPathOfDirectory(const std::wstring& directory) {
  const HANDLE handle = CreateFileW(directory.c_str(), 0, kShareAll, nullptr, OPEN_EXISTING,
                                    FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return {};
  std::wstring path = FinalPathOf(handle);
  CloseHandle(handle);
  return path;
}

// Whether `file`, opened by the full path `fullPath` whose last part starts at `lastPart`,
// is that path's own directory entry and not what a link there leads to. The directory's
// final path follows the links of the directory part as the open did. The entry's name is
// the last part as given when the handle reached that very name, and otherwise the one the
// directory lists for it, which the system's lookup gives for any spelling of the name
// (another case, a short name).
bool IsOwnEntry(HANDLE file, const std::wstring& fullPath, std::size_t lastPart) {
  const std::wstring reached = FinalPathOf(file);
  const std::wstring directory = FinalPathOfDirectory(fullPath.substr(0, lastPart));
  const std::wstring_view given = std::wstring_view(fullPath).substr(lastPart);
  if (ReachesItsOwnEntry(reached, directory, given)) return true;
  WIN32_FIND_DATAW entry;
  const HANDLE search = FindFirstFileW(fullPath.c_str(), &entry);
  if (search == INVALID_HANDLE_VALUE) return false;
  FindClose(search);
  return ReachesItsOwnEntry(reached, directory, entry.cFileName);
}

// Deletes the file at `name` through a handle of the name's own entry: wine shows a Unix
// symbolic link as its target to every call that takes the name, DeleteFileW included, and
// deletes the target. A name whose handle reaches another path is a link that the system
// follows: left alone, and refused as a name that is taken. A directory is refused as the
// system refuses to delete one as a file.
ApiRet DeleteOwnEntry(const wchar_t* name) {
  std::wstring fullPath(kPathCapacity, L'\0');
  wchar_t* lastPart = nullptr;
  const DWORD length = GetFullPathNameW(name, kPathCapacity, fullPath.data(), &lastPart);
  if (length == 0) return LastError();
  if (length >= kPathCapacity) return ERROR_FILENAME_EXCED_RANGE;
  const std::size_t lastPartStart =
      lastPart == nullptr ? length : static_cast<std::size_t>(lastPart - fullPath.data());
  fullPath.resize(length);
  const HANDLE file =
      CreateFileW(fullPath.c_str(), DELETE, kShareAll, nullptr, OPEN_EXISTING,
                  FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (file == INVALID_HANDLE_VALUE) return LastError();
  ApiRet result = NO_ERROR;
  BY_HANDLE_FILE_INFORMATION information;
  if (!GetFileInformationByHandle(file, &information)) {
    result = LastError();
  } else if ((information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    result = ERROR_ACCESS_DENIED;
  } else if (!IsOwnEntry(file, fullPath, lastPartStart)) {
    result = ERROR_FILE_EXISTS;
  } else {
    FILE_DISPOSITION_INFO disposition{TRUE};
    if (!SetFileInformationByHandle(file, FileDispositionInfo, &disposition, sizeof disposition)) {
      result = LastError();
    }
  }
  CloseHandle(file);  // the delete happens here
  return result;
}

// Creates `name` as a new file by the rule of CreateReplacing; what is at a taken name is
// deleted as its own entry (DeleteOwnEntry).
ApiRet CreateNewFile(const wchar_t* name, const Win32OpenArguments& open, bool replace,
                     HANDLE* file) {
  const auto create = [&]() -> ApiRet {
    *file = CreateFileW(name, open.desiredAccess, open.shareMode, nullptr, CREATE_NEW,
                        open.flagsAndAttributes, nullptr);
    if (*file != INVALID_HANDLE_VALUE) return NO_ERROR;
    const ApiRet error = LastError();
    return error == ERROR_ALREADY_EXISTS ? kErrorFileExists : error;
  };
  return CreateReplacing(replace, create, [&] { return DeleteOwnEntry(name); });
}

}  // namespace

bool NativeControlProgram::ArgumentsHandedOverSplit() {
  return false;
}

const char* NativeControlProgram::CommandLine() {
  // Built once, as UTF-8: the tokenizer's blanks and quotes are ASCII, so its rules hold
  // byte for byte.
  static std::string line;
  static std::size_t offset = 0;
  if (line.empty()) {
    static char path[kPathCapacity * kMostUtf8BytesPerUnit];
    const std::string_view programPath =
        DosQueryModuleName(0, sizeof path, path) == NO_ERROR ? path : "";
    line = Win32CommandLineImage(programPath, Utf8FromWide(GetCommandLineW()));
    offset = ProgramNameFieldOffset(programPath);
  }
  return line.data() + offset;
}

ApiRet NativeControlProgram::DosOpen(const char* name, HFile* handle, std::uint32_t* action,
                                     std::uint32_t /*size*/, std::uint32_t /*attribute*/,
                                     std::uint32_t openFlags, std::uint32_t openMode,
                                     void* /*extendedAttributes*/) {
  Win32OpenArguments open;
  if (!Win32OpenFlags(openFlags, openMode, &open)) return ERROR_INVALID_PARAMETER;
  // CreateFileW expands no wildcard, but takes "?" of a "\\?\" prefix and both characters in
  // device paths its own way: a name that the existence test cannot find is refused here too.
  if (HasWildcard(name)) return ERROR_INVALID_NAME;
  // A device is opened as the device whatever the disposition: refused before any open, as
  // a name that is taken.
  if (IsDeviceName(name)) return ERROR_FILE_EXISTS;
  std::wstring wide;
  if (!WideFromUtf8(name, &wide)) return ERROR_INVALID_NAME;  // no UTF-8 at all
  HANDLE file = INVALID_HANDLE_VALUE;
  if (open.disposition == CREATE_ALWAYS || open.disposition == CREATE_NEW) {
    const ApiRet error =
        CreateNewFile(wide.c_str(), open, open.disposition == CREATE_ALWAYS, &file);
    if (error != NO_ERROR) return error;
  } else if (open.disposition == OPEN_ALWAYS) {
    // Opening what is there, or else making it: the one open that could reach whatever
    // another process put at the name. No caller needs it.
    return ERROR_INVALID_PARAMETER;
  } else {
    file = CreateFileW(wide.c_str(), open.desiredAccess, open.shareMode, nullptr, open.disposition,
                       open.flagsAndAttributes, nullptr);
    if (file == INVALID_HANDLE_VALUE) return LastError();
  }
  // Whatever the name turned out to reach, only a file on a disk is a file.
  if (GetFileType(file) != FILE_TYPE_DISK) {
    CloseHandle(file);
    return ERROR_FILE_EXISTS;
  }
  *handle = static_cast<HFile>(reinterpret_cast<std::intptr_t>(file));
  if (action != nullptr) *action = 0;
  return NO_ERROR;
}

ApiRet NativeControlProgram::DosWrite(HFile handle, const void* buffer, std::uint32_t count,
                                      std::uint32_t* written) {
  DWORD done = 0;
  const BOOL wrote = WriteFile(SystemHandle(handle), buffer, count, &done, nullptr);
  const ApiRet result = wrote ? NO_ERROR : LastError();
  if (written != nullptr) *written = done;
  // A writing program is mostly inside the system: Ctrl-C typed meanwhile arrives here.
  TakePendingSignal();
  return result;
}

ApiRet NativeControlProgram::DosClose(HFile handle) {
  return CloseHandle(SystemHandle(handle)) ? NO_ERROR : LastError();
}

ApiRet NativeControlProgram::DosDelete(const char* name) {
  if (HasWildcard(name)) return ERROR_INVALID_NAME;
  if (IsDeviceName(name)) return ERROR_ACCESS_DENIED;  // a device is never deleted
  std::wstring wide;
  if (!WideFromUtf8(name, &wide)) return ERROR_INVALID_NAME;  // no UTF-8 at all
  return DeleteOwnEntry(wide.c_str());
}

ApiRet NativeControlProgram::DosQueryHType(HFile handle, std::uint32_t* type,
                                           std::uint32_t* deviceAttribute) {
  SetLastError(NO_ERROR);
  const HANDLE system = SystemHandle(handle);
  bool console = false;
  switch (GetFileType(system)) {
    case FILE_TYPE_CHAR:
      *type = HANDTYPE_DEVICE;
      console = IsConsole(system);
      break;
    case FILE_TYPE_PIPE:
      *type = HANDTYPE_PIPE;
      break;
    case FILE_TYPE_DISK:
      *type = HANDTYPE_FILE;
      break;
    default:
      if (GetLastError() != NO_ERROR) return LastError();
      *type = HANDTYPE_FILE;
      break;
  }
  if (deviceAttribute != nullptr) *deviceAttribute = console ? DEVICE_ATTRIBUTE_CONSOLE : 0;
  return NO_ERROR;
}

ApiRet NativeControlProgram::LookAtEntry(const char* name, FileFindBuf3* entry) {
  // A device is no file: the caller must never delete one.
  if (HasWildcard(name) || IsDeviceName(name)) return ERROR_FILE_NOT_FOUND;
  std::wstring wide;
  if (!WideFromUtf8(name, &wide)) return ERROR_INVALID_NAME;  // no UTF-8 at all
  WIN32_FILE_ATTRIBUTE_DATA status;
  if (!GetFileAttributesExW(wide.c_str(), GetFileExInfoStandard, &status)) return LastError();
  const std::uint64_t size =
      (static_cast<std::uint64_t>(status.nFileSizeHigh) << 32) | status.nFileSizeLow;
  FillDirectoryEntry(name, "\\/:", status.dwFileAttributes & kEntryAttributeBits, size,
                     UtcCivilTime(status.ftLastWriteTime), entry);
  return NO_ERROR;
}

ApiRet NativeControlProgram::DosQueryModuleName(HModule /*module*/, std::uint32_t size,
                                                char* buffer) {
  if (size == 0) return ERROR_INVALID_PARAMETER;
  // Without allocating: a report of an exhausted heap asks for the name too.
  static wchar_t path[kPathCapacity];
  const DWORD length = GetModuleFileNameW(nullptr, path, kPathCapacity);
  const int made = length == 0 || length >= kPathCapacity
                       ? 0
                       : WideCharToMultiByte(CP_UTF8, 0, path, -1, buffer, static_cast<int>(size),
                                             nullptr, nullptr);
  if (made <= 0) {
    const ApiRet error = length == 0 ? LastError() : ERROR_INSUFFICIENT_BUFFER;
    buffer[0] = '\0';
    return error;
  }
  return NO_ERROR;
}

}  // namespace qort
