// Text built in fixed room: what does not fit is cut at the end, never written past it, and
// the text remembers that its tail was lost, so that nobody mistakes the shortened text for
// the whole. Nothing here allocates, so it serves inside a signal handler too: the failure
// reports, a terminal's control sequences and the bytes of a text's cells are built in it.
#ifndef QORT_PLATFORM_BOUNDED_TEXT_H_
#define QORT_PLATFORM_BOUNDED_TEXT_H_

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/decimal.h"

namespace qort {

template <std::size_t Capacity>
class BoundedText {
 public:
  static constexpr std::size_t kCapacity = Capacity;

  constexpr BoundedText() = default;
  explicit BoundedText(std::string_view text) { Append(text); }

  void Append(char c) {
    if (length_ < kCapacity) {
      chars_[length_++] = c;
    } else {
      cut_ = true;
    }
  }
  void Append(std::string_view text) {
    for (char c : text) Append(c);
  }
  void Clear() {
    length_ = 0;
    cut_ = false;
  }

  std::string_view View() const { return {chars_, length_}; }
  const char* Data() const { return chars_; }
  std::size_t Length() const { return length_; }
  bool Empty() const { return length_ == 0; }
  // True when more was appended than kCapacity holds.
  bool WasCut() const { return cut_; }

  friend bool operator==(const BoundedText& text, std::string_view other) {
    return text.View() == other;
  }

 private:
  std::size_t length_ = 0;
  bool cut_ = false;
  char chars_[kCapacity]{};
};

// Appends `value` in decimal: a leading '-' when negative, no padding.
template <std::size_t Capacity>
void AppendDecimal(BoundedText<Capacity>& out, std::int64_t value) {
  char digits[kMostDecimalCharacters];
  out.Append(std::string_view(digits, FormatDecimal(value, digits)));
}

}  // namespace qort

#endif  // QORT_PLATFORM_BOUNDED_TEXT_H_
