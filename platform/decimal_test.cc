/*
 * Compares FormatDecimal with std::to_string at zero, around a digit boundary and at both 64-bit
 * limits.
 */
#include "platform/decimal.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

namespace qort {
namespace {

TEST(FormatDecimalTest, SignAndDigitsWithoutPadding) {
  for (const std::int64_t value :
       {std::int64_t{0}, std::int64_t{7}, std::int64_t{10}, std::int64_t{-1}, std::int64_t{65536},
        std::numeric_limits<std::int64_t>::max(), std::numeric_limits<std::int64_t>::min()}) {
    // No NUL is written, so the returned count sets the string's length.
    char text[kMostDecimalCharacters];
    EXPECT_EQ(std::string(text, FormatDecimal(value, text)), std::to_string(value));
  }
}

}  // namespace
}  // namespace qort
