// What a DosOpen asks for, read once from its open flags and open mode; each control program
// maps it onto its own system's open.
#ifndef QORT_PLATFORM_OPEN_REQUEST_H_
#define QORT_PLATFORM_OPEN_REQUEST_H_

#include <cstdint>

#include "platform/doscalls.h"

namespace qort {

enum class OpenAccess : std::uint8_t { kRead, kWrite, kReadWrite };
enum class IfExists : std::uint8_t { kFail, kOpen, kReplace };
// What others may do with the file meanwhile; kUnknown for a value the mode does not name
// (a system without sharing modes takes any).
enum class OpenSharing : std::uint8_t {
  kDenyReadWrite,
  kDenyWrite,
  kDenyRead,
  kDenyNone,
  kUnknown
};

struct OpenRequest {
  OpenAccess access = OpenAccess::kRead;
  IfExists ifExists = IfExists::kFail;
  bool createIfNew = false;
  OpenSharing sharing = OpenSharing::kUnknown;
};

// Bits 0-3 of the flags say what to do with an existing file (0 fail, 1 open, 2 replace),
// bits 4-7 with a missing one (0 fail, 1 create); bits 0-2 of the mode give the access (0
// read, 1 write, 2 both), bits 4-6 what others may do meanwhile (1 nothing, 2 read, 3 write,
// 4 both). False for a combination without meaning (fail in both cases) or an unknown
// access or action. Inline, so that a system that needs no sharing pays nothing for it.
inline bool ReadOpenRequest(std::uint32_t openFlags, std::uint32_t openMode, OpenRequest* request) {
  switch (openMode & OPEN_ACCESS_MASK) {
    case OPEN_ACCESS_READONLY:
      request->access = OpenAccess::kRead;
      break;
    case OPEN_ACCESS_WRITEONLY:
      request->access = OpenAccess::kWrite;
      break;
    case OPEN_ACCESS_READWRITE:
      request->access = OpenAccess::kReadWrite;
      break;
    default:
      return false;
  }
  switch (openMode & OPEN_SHARE_MASK) {
    case OPEN_SHARE_DENYREADWRITE:
      request->sharing = OpenSharing::kDenyReadWrite;
      break;
    case OPEN_SHARE_DENYWRITE:
      request->sharing = OpenSharing::kDenyWrite;
      break;
    case OPEN_SHARE_DENYREAD:
      request->sharing = OpenSharing::kDenyRead;
      break;
    case OPEN_SHARE_DENYNONE:
      request->sharing = OpenSharing::kDenyNone;
      break;
    default:
      request->sharing = OpenSharing::kUnknown;
      break;
  }
  switch (openFlags & OPEN_ACTION_NEW_MASK) {
    case OPEN_ACTION_CREATE_IF_NEW:
      request->createIfNew = true;
      break;
    case OPEN_ACTION_FAIL_IF_NEW:
      request->createIfNew = false;
      break;
    default:
      return false;
  }
  switch (openFlags & OPEN_ACTION_EXISTS_MASK) {
    case OPEN_ACTION_FAIL_IF_EXISTS:
      request->ifExists = IfExists::kFail;
      return request->createIfNew;
    case OPEN_ACTION_OPEN_IF_EXISTS:
      request->ifExists = IfExists::kOpen;
      return true;
    case OPEN_ACTION_REPLACE_IF_EXISTS:
      request->ifExists = IfExists::kReplace;
      return true;
    default:
      return false;
  }
}

}  // namespace qort

#endif  // QORT_PLATFORM_OPEN_REQUEST_H_
