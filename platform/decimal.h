// Decimal digits of a whole number, for every text that shows one: a terminal's control
// sequences, the tool's error number, the failure reports. Allocates nothing and is
// async-signal-safe.
#ifndef QORT_PLATFORM_DECIMAL_H_
#define QORT_PLATFORM_DECIMAL_H_

#include <cstddef>
#include <cstdint>

namespace qort {

// Sign and the 19 digits of the widest 64-bit magnitude.
inline constexpr std::size_t kMostDecimalCharacters = 20;

// Writes `value` in decimal (a leading '-' when negative, no padding) to `text`, which has
// room for kMostDecimalCharacters; gives the count written.
std::size_t FormatDecimal(std::int64_t value, char* text);

}  // namespace qort

#endif  // QORT_PLATFORM_DECIMAL_H_
