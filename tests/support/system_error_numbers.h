// For tests: the system's own numbers of failures that only a test makes a call give (the
// program's own, and the in-memory control program's, are in platform/error_numbers.h), so
// that a test passes each system the numbers it would see.
#ifndef QORT_TESTS_SUPPORT_SYSTEM_ERROR_NUMBERS_H_
#define QORT_TESTS_SUPPORT_SYSTEM_ERROR_NUMBERS_H_

#include "platform/doscalls.h"

#if defined(_WIN32)
#include <winerror.h>
#else
#include <errno.h>
#endif

namespace qort {

// kErrorLinkLoop: a name whose links lead round in a circle.
// kErrorNotADirectory: a name whose directory part is a file.
// kErrorDeviceFailure: the disk failed to do what was asked.
// kErrorDiskFull: no room left on the disk.
// kErrorPipeClosed: a write to a pipe that nobody reads any more.
#if defined(_WIN32)
inline constexpr ApiRet kErrorLinkLoop = ERROR_CANT_RESOLVE_FILENAME;
inline constexpr ApiRet kErrorNotADirectory = ERROR_DIRECTORY;
inline constexpr ApiRet kErrorDeviceFailure = ERROR_IO_DEVICE;
inline constexpr ApiRet kErrorDiskFull = ERROR_DISK_FULL;
inline constexpr ApiRet kErrorPipeClosed = ERROR_NO_DATA;
#else
inline constexpr ApiRet kErrorLinkLoop = ELOOP;
inline constexpr ApiRet kErrorNotADirectory = ENOTDIR;
inline constexpr ApiRet kErrorDeviceFailure = EIO;
inline constexpr ApiRet kErrorDiskFull = ENOSPC;
inline constexpr ApiRet kErrorPipeClosed = EPIPE;
#endif

}  // namespace qort

#endif  // QORT_TESTS_SUPPORT_SYSTEM_ERROR_NUMBERS_H_
