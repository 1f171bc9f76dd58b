// The monotonic clock in milliseconds, for every wait on the terminal.
#ifndef QORT_PLATFORM_POSIX_CLOCK_H_
#define QORT_PLATFORM_POSIX_CLOCK_H_

#include <cstdint>

namespace qort {

std::int64_t NowMilliseconds();

}  // namespace qort

#endif  // QORT_PLATFORM_POSIX_CLOCK_H_
