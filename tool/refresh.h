// Phase 2 of the tool: delete the semaphore file if it exists and create it anew, empty, so
// that it carries a fresh timestamp. A failed delete or create is reported on the console.
#ifndef QORT_TOOL_REFRESH_H_
#define QORT_TOOL_REFRESH_H_

#include <cstdint>

#include "services/file_variable.h"
#include "services/short_text.h"

namespace qort {

// The exit code after the erase or the create report, so that a script can tell a failed
// refresh from a good one. Success, the help page and the version end with 0.
inline constexpr std::int32_t kExitRefreshFailed = 2;

extern FileVariable SemaphoreFile;
// The number the create left: 0 for success, otherwise the system's own.
extern std::int32_t ErrorNumber;

// Refreshes the file named by SemaphoreName. Returns only after a successful refresh; after
// a report it ends the program with kExitRefreshFailed.
void RefreshSemaphore();

// Refreshes nothing: shows the create report for SemaphoreName with `errorNumber` and ends
// the program with kExitRefreshFailed. For a name that must not reach the file system.
[[noreturn]] void RefuseSemaphore(std::int32_t errorNumber);

// "-" for a negative value, then the decimal digits of the magnitude, no leading zeros.
ShortText IntegerToText(std::int32_t value);

}  // namespace qort

#endif  // QORT_TOOL_REFRESH_H_
