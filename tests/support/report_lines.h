// For tests: the last line of the erase and create reports, "The error reported was: N
// (WORDS).", with the system's words for the number as the platform gives them (their own
// test pins the words), so that a test of a report's layout holds on every system.
#ifndef QORT_TESTS_SUPPORT_REPORT_LINES_H_
#define QORT_TESTS_SUPPORT_REPORT_LINES_H_

#include <cstdint>
#include <string>

#include "platform/error_meaning.h"

namespace qort {

// " (WORDS)", or nothing for a number without words.
inline std::string ReportCause(std::int32_t number) {
  ErrorWords words;
  DescribeErrorNumber(number, words);
  return words.Empty() ? std::string() : " (" + std::string(words.View()) + ")";
}

inline std::string ReportNumberLine(std::int32_t number) {
  return "The error reported was: " + std::to_string(number) + ReportCause(number) + ".";
}

}  // namespace qort

#endif  // QORT_TESTS_SUPPORT_REPORT_LINES_H_
