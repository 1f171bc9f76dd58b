/*
 * Sorts errno values into the broader kinds of ErrorMeaning with a single switch; a number it does
 * not list, zero and negative ones included, comes out as kOther.
 */
#include "platform/error_meaning.h"

#include <errno.h>

namespace qort {

ErrorMeaning MeaningOfErrorNumber(std::int32_t number) {
  switch (number) {
    case ENOENT:
      return ErrorMeaning::kFileNotFound;
    case ENAMETOOLONG:
      return ErrorMeaning::kInvalidFileName;
    case EMFILE:
    case ENFILE:
      return ErrorMeaning::kTooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EROFS:
      return ErrorMeaning::kAccessDenied;
    case ENOSPC:
    case EDQUOT:
      return ErrorMeaning::kDiskFull;
    default:
      return ErrorMeaning::kOther;
  }
}

}  // namespace qort
