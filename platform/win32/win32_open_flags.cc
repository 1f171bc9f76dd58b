#include "platform/win32/win32_open_flags.h"

#include <windows.h>

namespace qort {

bool Win32OpenFlags(std::uint32_t openFlags, std::uint32_t openMode, Win32OpenArguments* result) {
  switch (openMode & OPEN_ACCESS_MASK) {
    case OPEN_ACCESS_READONLY:
      result->desiredAccess = GENERIC_READ;
      break;
    case OPEN_ACCESS_WRITEONLY:
      result->desiredAccess = GENERIC_WRITE;
      break;
    case OPEN_ACCESS_READWRITE:
      result->desiredAccess = GENERIC_READ | GENERIC_WRITE;
      break;
    default:
      return false;
  }
  switch (openMode & OPEN_SHARE_MASK) {
    case OPEN_SHARE_DENYREADWRITE:
      result->shareMode = 0;
      break;
    case OPEN_SHARE_DENYWRITE:
      result->shareMode = FILE_SHARE_READ;
      break;
    case OPEN_SHARE_DENYREAD:
      result->shareMode = FILE_SHARE_WRITE | FILE_SHARE_DELETE;
      break;
    case OPEN_SHARE_DENYNONE:
      result->shareMode = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
      break;
    default:
      return false;
  }
  const std::uint32_t exists = openFlags & OPEN_ACTION_EXISTS_MASK;
  const std::uint32_t missing = openFlags & OPEN_ACTION_NEW_MASK;
  if (missing != OPEN_ACTION_FAIL_IF_NEW && missing != OPEN_ACTION_CREATE_IF_NEW) return false;
  const bool create = missing == OPEN_ACTION_CREATE_IF_NEW;
  switch (exists) {
    case OPEN_ACTION_FAIL_IF_EXISTS:
      if (!create) return false;
      result->disposition = CREATE_NEW;
      break;
    case OPEN_ACTION_OPEN_IF_EXISTS:
      result->disposition = create ? OPEN_ALWAYS : OPEN_EXISTING;
      break;
    case OPEN_ACTION_REPLACE_IF_EXISTS:
      result->disposition = create ? CREATE_ALWAYS : TRUNCATE_EXISTING;
      break;
    default:
      return false;
  }
  // A create makes a new file or nothing: a link already at the name is not followed to the
  // file it leads to. (wine shows a Unix link as its target to every call, this one too.)
  result->flagsAndAttributes =
      create ? FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT : FILE_ATTRIBUTE_NORMAL;
  return true;
}

}  // namespace qort
