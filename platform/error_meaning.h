// What a system error number means, so that a report can name the cause in words. The
// numbers stay the system's own (errno on POSIX); only their meaning and the system's words
// for them are looked up here, by the backend that knows the system's numbering.
#ifndef QORT_PLATFORM_ERROR_MEANING_H_
#define QORT_PLATFORM_ERROR_MEANING_H_

#include <cstddef>
#include <cstdint>

#include "platform/bounded_text.h"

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

inline constexpr std::size_t kErrorWordsCapacity = 255;
using ErrorWords = BoundedText<kErrorWordsCapacity>;

// Appends the system's own words for `number` as its file calls return it: on POSIX the C
// library's strerror text, in English whatever the locale; on Win32 the system's message in
// the user's language (FormatMessageW), as UTF-8, without its full stop and line end.
// Nothing for a number the system has no words for.
void DescribeErrorNumber(std::int32_t number, ErrorWords& words);

}  // namespace qort

#endif  // QORT_PLATFORM_ERROR_MEANING_H_
