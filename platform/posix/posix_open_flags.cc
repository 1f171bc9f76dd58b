#include "platform/posix/posix_open_flags.h"

#include <fcntl.h>

#include "platform/doscalls.h"

namespace qort {

int PosixOpenFlags(std::uint32_t openFlags, std::uint32_t openMode) {
  int flags = O_CLOEXEC | O_NOCTTY;
  switch (openMode & OPEN_ACCESS_MASK) {
    case OPEN_ACCESS_READONLY:
      flags |= O_RDONLY;
      break;
    case OPEN_ACCESS_WRITEONLY:
      flags |= O_WRONLY | O_NONBLOCK;
      break;
    case OPEN_ACCESS_READWRITE:
      flags |= O_RDWR | O_NONBLOCK;
      break;
    default:
      return -1;
  }
  const std::uint32_t exists = openFlags & OPEN_ACTION_EXISTS_MASK;
  const std::uint32_t missing = openFlags & OPEN_ACTION_NEW_MASK;
  if (missing == OPEN_ACTION_CREATE_IF_NEW) {
    flags |= O_CREAT;
  } else if (missing != OPEN_ACTION_FAIL_IF_NEW) {
    return -1;
  }
  switch (exists) {
    case OPEN_ACTION_FAIL_IF_EXISTS:
      if (missing == OPEN_ACTION_FAIL_IF_NEW) return -1;
      flags |= O_EXCL;
      break;
    case OPEN_ACTION_OPEN_IF_EXISTS:
      break;
    case OPEN_ACTION_REPLACE_IF_EXISTS:
      flags |= O_TRUNC;
      break;
    default:
      return -1;
  }
  return flags;
}

}  // namespace qort
