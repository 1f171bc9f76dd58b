/*
 * Reads the monotonic clock, which setting the wall clock does not move, as whole milliseconds.
 */
#include "platform/posix/clock.h"

#include <time.h>

namespace qort {
namespace {

constexpr std::int64_t kMillisecondsPerSecond = 1000;
constexpr std::int64_t kNanosecondsPerMillisecond = 1000000;

}  // namespace

std::int64_t NowMilliseconds() {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  // Nanoseconds are cut, not rounded: 1,999,999 give 1.
  return static_cast<std::int64_t>(now.tv_sec) * kMillisecondsPerSecond +
         now.tv_nsec / kNanosecondsPerMillisecond;
}

}  // namespace qort
