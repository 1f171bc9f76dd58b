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

// kErrorNameNotAsPassed: the command line cannot carry the name as the system passed it.
#if defined(_WIN32)
inline constexpr ApiRet kErrorNameTooLong = ERROR_FILENAME_EXCED_RANGE;
inline constexpr ApiRet kErrorNameNotAsPassed = ERROR_INVALID_NAME;
#else
inline constexpr ApiRet kErrorNameTooLong = ENAMETOOLONG;
inline constexpr ApiRet kErrorNameNotAsPassed = EINVAL;
#endif

}  // namespace qort

#endif  // QORT_PLATFORM_ERROR_NUMBERS_H_
