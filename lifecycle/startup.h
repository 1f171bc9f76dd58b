// The start of the process: the runtime, the standard files and the utility layer, in the
// order the program entry calls them.
#ifndef QORT_LIFECYCLE_STARTUP_H_
#define QORT_LIFECYCLE_STARTUP_H_

#include <cstdint>

namespace qort {

inline constexpr std::uint32_t kMainStackSize = 32768;

void StartRuntime(std::uint32_t stackSize);
// Binds StandardInput and StandardOutput to handles 0 and 1 and opens them.
void OpenStandardFiles();
void UtilityStartup();

}  // namespace qort

#endif  // QORT_LIFECYCLE_STARTUP_H_
