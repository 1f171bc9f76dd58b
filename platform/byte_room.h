// Bytes built in place, in room of a size fixed when compiled: what does not fit is dropped
// at the end, never written past it. Allocates nothing, so it serves inside a signal handler
// too.
#ifndef QORT_PLATFORM_BYTE_ROOM_H_
#define QORT_PLATFORM_BYTE_ROOM_H_

#include <cstddef>
#include <string_view>

#include "platform/decimal.h"

namespace qort {

template <std::size_t Capacity>
class ByteRoom {
 public:
  static constexpr std::size_t kCapacity = Capacity;

  std::string_view View() const { return {bytes_, length_}; }

  void Append(std::string_view bytes) {
    for (char byte : bytes) {
      if (length_ < kCapacity) bytes_[length_++] = byte;
    }
  }
  void AppendNumber(unsigned value) {
    char digits[kMostDecimalCharacters];
    Append(std::string_view(digits, FormatDecimal(value, digits)));
  }

 private:
  char bytes_[kCapacity];
  std::size_t length_ = 0;
};

}  // namespace qort

#endif  // QORT_PLATFORM_BYTE_ROOM_H_
