// What the POSIX control program adds to the native one.
#ifndef QORT_PLATFORM_POSIX_POSIX_CONTROL_PROGRAM_H_
#define QORT_PLATFORM_POSIX_POSIX_CONTROL_PROGRAM_H_

#include "platform/doscalls.h"

namespace qort {

// Writes the packed FAT date and time of a POSIX time, clamped to the range the layout can
// hold (1980-01-01 00:00:00 to 2107-12-31 23:59:58). The time is UTC: local time would mean
// reading TZ and the zone file at every start (seven system calls, and as many instructions
// as a fifth to a half of the whole run), and the program reads no configuration.
void PackFileTime(long long secondsSinceEpoch, FDate* date, FTime* time);

}  // namespace qort

#endif  // QORT_PLATFORM_POSIX_POSIX_CONTROL_PROGRAM_H_
