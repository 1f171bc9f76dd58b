/*
 * Turns a decoded open request into one open(2) flag word, choosing the access, creation and
 * existing-file bits separately.
 */
#include "platform/posix/posix_open_flags.h"

#include <fcntl.h>

#include "platform/open_request.h"

namespace qort {

int PosixOpenFlags(std::uint32_t openFlags, std::uint32_t openMode) {
  OpenRequest request;
  if (!ReadOpenRequest(openFlags, openMode, &request)) return -1;
  int flags = O_CLOEXEC | O_NOCTTY;
  switch (request.access) {
    case OpenAccess::kRead:
      flags |= O_RDONLY;
      break;
    case OpenAccess::kWrite:
      flags |= O_WRONLY | O_NONBLOCK;
      break;
    case OpenAccess::kReadWrite:
      flags |= O_RDWR | O_NONBLOCK;
      break;
  }
  if (request.createIfNew) flags |= O_CREAT;
  // Together with O_CREAT this makes open fail with EEXIST on a taken name, even a dangling link.
  if (request.ifExists == IfExists::kFail) flags |= O_EXCL;
  // Truncation keeps the inode, so the file's other hard links see it emptied too.
  if (request.ifExists == IfExists::kReplace) flags |= O_TRUNC;
  return flags;
}

}  // namespace qort
