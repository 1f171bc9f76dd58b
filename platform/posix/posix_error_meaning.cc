#include "platform/error_meaning.h"

#include <errno.h>
#include <string.h>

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

void DescribeErrorNumber(std::int32_t number, ErrorWords& words) {
  // The text of strerror without its translation: the C library's own English words, and no
  // message catalogue is looked for.
#if defined(__GLIBC__)
  const char* text = strerrordesc_np(number);
#else
  const char* text = number > 0 ? strerror(number) : nullptr;
#endif
  if (text != nullptr) words.Append(text);
}

}  // namespace qort
