#include "platform/error_meaning.h"

#include <winerror.h>

namespace qort {

// The message table was written for the numbering that Windows keeps: 2 file not found, 3 a
// path that cannot be, 4 too many open files, 5 access denied.
ErrorMeaning MeaningOfErrorNumber(std::int32_t number) {
  switch (number) {
    case ERROR_FILE_NOT_FOUND:
      return ErrorMeaning::kFileNotFound;
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_FILENAME_EXCED_RANGE:
      return ErrorMeaning::kInvalidFileName;
    case ERROR_TOO_MANY_OPEN_FILES:
      return ErrorMeaning::kTooManyOpenFiles;
    case ERROR_ACCESS_DENIED:
    case ERROR_WRITE_PROTECT:
      return ErrorMeaning::kAccessDenied;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return ErrorMeaning::kDiskFull;
    default:
      return ErrorMeaning::kOther;
  }
}

}  // namespace qort
