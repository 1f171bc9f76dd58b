// Short text: at most 255 single-byte characters, the form in which arguments, file names
// and message texts travel. A text made from a longer one keeps its first 255 characters and
// remembers that its tail was lost, so that nobody mistakes the shortened text for the whole.
#ifndef QORT_SERVICES_SHORT_TEXT_H_
#define QORT_SERVICES_SHORT_TEXT_H_

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace qort {

class ShortText {
 public:
  static constexpr std::size_t kCapacity = 255;

  constexpr ShortText() = default;
  explicit ShortText(std::string_view text) { Append(text); }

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
  // True when the text this was made from was longer than kCapacity.
  bool WasCut() const { return cut_; }

  friend bool operator==(const ShortText& text, std::string_view other) {
    return text.View() == other;
  }

 private:
  std::uint8_t length_ = 0;
  bool cut_ = false;
  char chars_[kCapacity]{};
};

}  // namespace qort

#endif  // QORT_SERVICES_SHORT_TEXT_H_
