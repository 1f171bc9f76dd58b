#include "platform/decimal.h"

namespace qort {
namespace {

constexpr unsigned kDecimalBase = 10;

}  // namespace

std::size_t FormatDecimal(std::int64_t value, char* text) {
  // The magnitude as unsigned, so that the most negative number has one too.
  std::uint64_t magnitude =
      value < 0 ? ~static_cast<std::uint64_t>(value) + 1 : static_cast<std::uint64_t>(value);
  char reversed[kMostDecimalCharacters];
  std::size_t digits = 0;
  do {
    reversed[digits++] = static_cast<char>('0' + magnitude % kDecimalBase);
    magnitude /= kDecimalBase;
  } while (magnitude != 0);
  std::size_t length = 0;
  if (value < 0) text[length++] = '-';
  while (digits > 0) text[length++] = reversed[--digits];
  return length;
}

}  // namespace qort
