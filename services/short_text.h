// Text built in fixed room: what does not fit is cut at the end, never written past it, and
// the text remembers that its tail was lost, so that nobody mistakes the shortened text for
// the whole. Nothing here allocates, so it serves inside a signal handler too. ShortText, at
// most 255 single-byte characters, is the form in which arguments, file names and message
// texts travel; the failure reports build their texts in larger room.
#ifndef QORT_SERVICES_SHORT_TEXT_H_
#define QORT_SERVICES_SHORT_TEXT_H_

#include <cstddef>
#include <string_view>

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

inline constexpr std::size_t kShortTextCapacity = 255;
using ShortText = BoundedText<kShortTextCapacity>;

}  // namespace qort

#endif  // QORT_SERVICES_SHORT_TEXT_H_
