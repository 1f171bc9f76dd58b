#include "platform/win32/win32_open_flags.h"

#include <windows.h>

#include "platform/open_request.h"

namespace qort {

bool Win32OpenFlags(std::uint32_t openFlags, std::uint32_t openMode, Win32OpenArguments* result) {
  OpenRequest request;
  if (!ReadOpenRequest(openFlags, openMode, &request)) return false;
  switch (request.access) {
    case OpenAccess::kRead:
      result->desiredAccess = GENERIC_READ;
      break;
    case OpenAccess::kWrite:
      result->desiredAccess = GENERIC_WRITE;
      break;
    case OpenAccess::kReadWrite:
      result->desiredAccess = GENERIC_READ | GENERIC_WRITE;
      break;
  }
  switch (request.sharing) {
    case OpenSharing::kDenyReadWrite:
      result->shareMode = 0;
      break;
    case OpenSharing::kDenyWrite:
      result->shareMode = FILE_SHARE_READ;
      break;
    case OpenSharing::kDenyRead:
      result->shareMode = FILE_SHARE_WRITE | FILE_SHARE_DELETE;
      break;
    case OpenSharing::kDenyNone:
      result->shareMode = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
      break;
    case OpenSharing::kUnknown:
      return false;
  }
  const bool create = request.createIfNew;
  switch (request.ifExists) {
    case IfExists::kFail:
      result->disposition = CREATE_NEW;
      break;
    case IfExists::kOpen:
      result->disposition = create ? OPEN_ALWAYS : OPEN_EXISTING;
      break;
    case IfExists::kReplace:
      result->disposition = create ? CREATE_ALWAYS : TRUNCATE_EXISTING;
      break;
  }
  // A create makes a new file or nothing: a link already at the name is not followed to the
  // file it leads to. (wine shows a Unix link as its target to every call, this one too.)
  result->flagsAndAttributes =
      create ? FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT : FILE_ATTRIBUTE_NORMAL;
  return true;
}

}  // namespace qort
