// What a system error number means, so that a report can name the cause in words. The
// numbers stay the system's own (errno on POSIX); only their meaning is looked up here, by
// the backend that knows the system's numbering.
#ifndef QORT_PLATFORM_ERROR_MEANING_H_
#define QORT_PLATFORM_ERROR_MEANING_H_

#include <cstdint>

namespace qort {

enum class ErrorMeaning {
  kOther,  // no words of its own: reports show the number
  kFileNotFound,
  kInvalidFileName,
  kTooManyOpenFiles,
  kAccessDenied,
  kDiskFull,
};

// The meaning of `number` as the system's file calls return it. Numbers the program makes
// itself (102, 103, 105) and numbers that are none of the system's mean kOther.
ErrorMeaning MeaningOfErrorNumber(std::int32_t number);

}  // namespace qort

#endif  // QORT_PLATFORM_ERROR_MEANING_H_
