/*
 * Splits the two packed words of an open call into an OpenRequest, one masked field at a time.
 * Each field is stored as soon as it is decoded, so after a false return the request may be partly
 * filled.
 */
#include "platform/open_request.h"

#include "platform/doscalls.h"

namespace qort {

bool ReadOpenRequest(std::uint32_t openFlags, std::uint32_t openMode, OpenRequest* request) {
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
      // Unlike the other three fields, an unnamed sharing value does not fail the call.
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
      // Relies on createIfNew from the switch above, so that one must run first: flags 0x10
      // (create, fail if it exists) give true, flags 0 give false.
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
