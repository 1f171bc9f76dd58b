/*
 * Turns what a system reports of one file into an OS/2 directory entry. FillDirectoryEntry clears
 * the entry, has PackCivilTime pack the last write, copies that to the other two stamps, then
 * narrows the size and cuts the name out of the path.
 */
#include "platform/directory_entry.h"

#include <algorithm>
#include <cstring>

namespace qort {
namespace {

constexpr CivilTime kFirstPacked = {1980, 1, 1, 0, 0, 0};
constexpr CivilTime kLastPacked = {2107, 12, 31, 23, 59, 58};
constexpr std::uint64_t kLargestSize = 0xFFFFFFFF;

}  // namespace

void PackCivilTime(const CivilTime& civil, FDate* date, FTime* time) {
  // Comparing years is enough, because the range starts and ends with whole years. Second 59 of
  // the last year needs no clamp: halving gives 29, the same as 58.
  const CivilTime& packed = civil.year < kFirstPacked.year  ? kFirstPacked
                            : civil.year > kLastPacked.year ? kLastPacked
                                                            : civil;
  date->packed = static_cast<std::uint16_t>(((packed.year - kFirstPacked.year) << 9) |
                                            (packed.month << 5) | packed.day);
  time->packed =
      static_cast<std::uint16_t>((packed.hour << 11) | (packed.minute << 5) | (packed.second / 2));
}

void FillDirectoryEntry(std::string_view path, std::string_view separators,
                        std::uint32_t attributes, std::uint64_t size, const CivilTime& lastWrite,
                        FileFindBuf3* entry) {
  *entry = FileFindBuf3{};
  PackCivilTime(lastWrite, &entry->fdateLastWrite, &entry->ftimeLastWrite);
  entry->fdateCreation = entry->fdateLastAccess = entry->fdateLastWrite;
  entry->ftimeCreation = entry->ftimeLastAccess = entry->ftimeLastWrite;
  entry->cbFile = static_cast<std::uint32_t>(std::min(size, kLargestSize));
  entry->cbFileAlloc = entry->cbFile;
  entry->attrFile = attributes;
  const std::size_t separator = path.find_last_of(separators);
  const std::string_view name = separator != std::string_view::npos && separator + 1 < path.size()
                                    ? path.substr(separator + 1)
                                    : path;
  // At most 255 bytes, which fits cchName and leaves the last byte of the cleared array as the NUL
  // that memcpy does not add.
  const std::size_t length = std::min(name.size(), sizeof entry->achName - 1);
  std::memcpy(entry->achName, name.data(), length);
  entry->cchName = static_cast<std::uint8_t>(length);
}

}  // namespace qort
