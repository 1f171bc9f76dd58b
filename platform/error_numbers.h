// The system's own numbers for the failures that the program names itself, and that the
// tests' in-memory control program gives. They are the numbers that the control program's
// calls return for the same failures, so a report shows the one number the system would have
// given.
#ifndef QORT_PLATFORM_ERROR_NUMBERS_H_
#define QORT_PLATFORM_ERROR_NUMBERS_H_

#include "platform/doscalls.h"

#if defined(_WIN32)
#include <winerror.h>
#else
#include <errno.h>
#endif

namespace qort {

// kErrorNameNotAsPassed: the command line cannot carry the name as the system passed it.
// kErrorFileNotFound: what a delete, an open or a search gives when the name is not there
// (any more).
// kErrorPathNotFound: what a create gives when the directory it names is not there.
// kErrorFileExists: what a delete or a create gives for a name whose file it will not touch
// (on Win32 under wine, a link that every call follows to its target).
// kErrorAccessDenied: the system refuses the access to the file.
// kErrorIsDirectory: what a delete, a create or a write open gives for a directory.
// kErrorInvalidParameter: a call's arguments ask for nothing it can do.
// kErrorBadHandle: a handle that is not open.
// kErrorBufferTooSmall: what DosQueryModuleName gives for a path longer than the buffer.
#if defined(_WIN32)
inline constexpr ApiRet kErrorNameTooLong = ERROR_FILENAME_EXCED_RANGE;
inline constexpr ApiRet kErrorNameNotAsPassed = ERROR_INVALID_NAME;
inline constexpr ApiRet kErrorFileNotFound = ERROR_FILE_NOT_FOUND;
inline constexpr ApiRet kErrorPathNotFound = ERROR_PATH_NOT_FOUND;
inline constexpr ApiRet kErrorFileExists = ERROR_FILE_EXISTS;
inline constexpr ApiRet kErrorAccessDenied = ERROR_ACCESS_DENIED;
inline constexpr ApiRet kErrorIsDirectory = kErrorAccessDenied;
inline constexpr ApiRet kErrorInvalidParameter = ERROR_INVALID_PARAMETER;
inline constexpr ApiRet kErrorBadHandle = ERROR_INVALID_HANDLE;
inline constexpr ApiRet kErrorBufferTooSmall = ERROR_INSUFFICIENT_BUFFER;
#else
inline constexpr ApiRet kErrorNameTooLong = ENAMETOOLONG;
inline constexpr ApiRet kErrorNameNotAsPassed = EINVAL;
inline constexpr ApiRet kErrorFileNotFound = ENOENT;
inline constexpr ApiRet kErrorPathNotFound = ENOENT;
inline constexpr ApiRet kErrorFileExists = EEXIST;
inline constexpr ApiRet kErrorAccessDenied = EACCES;
inline constexpr ApiRet kErrorIsDirectory = EISDIR;
inline constexpr ApiRet kErrorInvalidParameter = EINVAL;
inline constexpr ApiRet kErrorBadHandle = EBADF;
inline constexpr ApiRet kErrorBufferTooSmall = ENAMETOOLONG;
#endif

// True for the number a write gives when nobody reads the pipe any more (`qort --help |
// head -1`): the reader has all it wanted.
constexpr bool IsBrokenPipeError(ApiRet error) {
#if defined(_WIN32)
  return error == ERROR_BROKEN_PIPE || error == ERROR_NO_DATA;
#else
  return error == EPIPE;
#endif
}

}  // namespace qort

#endif  // QORT_PLATFORM_ERROR_NUMBERS_H_
