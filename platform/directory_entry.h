// The directory entry that DosFindFirst hands back, as every backend fills it from what its
// system reports of one name.
#ifndef QORT_PLATFORM_DIRECTORY_ENTRY_H_
#define QORT_PLATFORM_DIRECTORY_ENTRY_H_

#include <cstdint>
#include <string_view>

#include "platform/doscalls.h"

namespace qort {

// A civil date and time as the system gives it (UTC).
struct CivilTime {
  int year, month, day, hour, minute, second;
};

// Packs the FAT date and time, clamped to the range the layout can hold (1980-01-01
// 00:00:00 to 2107-12-31 23:59:58): an earlier time gives the first, a later one the last.
void PackCivilTime(const CivilTime& civil, FDate* date, FTime* time);

// Fills `entry` for the entry `path` names: the name is what follows the last of
// `separators` (the whole path when none does, or one ends it); the last write stands for the
// creation and the last access too. A size beyond 32 bits shows as the largest.
void FillDirectoryEntry(std::string_view path, std::string_view separators,
                        std::uint32_t attributes, std::uint64_t size, const CivilTime& lastWrite,
                        FileFindBuf3* entry);

}  // namespace qort

#endif  // QORT_PLATFORM_DIRECTORY_ENTRY_H_
