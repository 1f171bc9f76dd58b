/*
 * Translates DosOpen's open flags and mode into the flag word of open(2), or -1 for a combination
 * it refuses, which DosOpen reports as EINVAL.
 */
#include "platform/posix/open_flags.h"

#include <fcntl.h>

namespace qort {
namespace {

// The low four bits say what to do with a file that exists, the next four what to do without one:
// 0x12 gives O_CREAT | O_TRUNC.
constexpr std::uint32_t kExistsMask = 0x0F;
constexpr std::uint32_t kExistsFail = 0x00;
constexpr std::uint32_t kExistsOpen = 0x01;
constexpr std::uint32_t kExistsReplace = 0x02;
constexpr std::uint32_t kMissingMask = 0xF0;
constexpr std::uint32_t kMissingFail = 0x00;
constexpr std::uint32_t kMissingCreate = 0x10;
constexpr std::uint32_t kAccessMask = 0x07;
constexpr std::uint32_t kAccessRead = 0;
constexpr std::uint32_t kAccessWrite = 1;
constexpr std::uint32_t kAccessReadWrite = 2;

}  // namespace

int PosixOpenFlags(std::uint32_t openFlags, std::uint32_t openMode) {
  int flags = O_CLOEXEC | O_NOCTTY;
  switch (openMode & kAccessMask) {
    case kAccessRead:
      flags |= O_RDONLY;
      break;
    case kAccessWrite:
      // Without O_NONBLOCK, a write-only open of a FIFO that has no reader would wait for one.
      flags |= O_WRONLY | O_NONBLOCK;
      break;
    case kAccessReadWrite:
      flags |= O_RDWR | O_NONBLOCK;
      break;
    default:
      return -1;
  }
  const std::uint32_t exists = openFlags & kExistsMask;
  const std::uint32_t missing = openFlags & kMissingMask;
  if (missing == kMissingCreate) {
    flags |= O_CREAT;
  } else if (missing != kMissingFail) {
    return -1;
  }
  switch (exists) {
    case kExistsFail:
      // Failing both ways could never open anything; past this check O_CREAT is set, without which
      // O_EXCL is undefined.
      if (missing == kMissingFail) return -1;
      flags |= O_EXCL;
      break;
    case kExistsOpen:
      break;
    case kExistsReplace:
      flags |= O_TRUNC;
      break;
    default:
      return -1;
  }
  return flags;
}

}  // namespace qort
