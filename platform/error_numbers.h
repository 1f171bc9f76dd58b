// The system's own numbers for the failures that the program names itself. They are the
// numbers that the control program's calls return for the same failures, so a report shows
// the one number the system would have given.
#ifndef QORT_PLATFORM_ERROR_NUMBERS_H_
#define QORT_PLATFORM_ERROR_NUMBERS_H_

#include "platform/doscalls.h"

#if defined(_WIN32)
#include <winerror.h>
#else
#include <errno.h>
#endif

namespace qort {

#if defined(_WIN32)
inline constexpr ApiRet kErrorNameTooLong = ERROR_FILENAME_EXCED_RANGE;
#else
inline constexpr ApiRet kErrorNameTooLong = ENAMETOOLONG;
#endif

}  // namespace qort

#endif  // QORT_PLATFORM_ERROR_NUMBERS_H_
