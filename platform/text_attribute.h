// A screen cell's attribute and the 16-colour text palette, the same for every backend and
// for everything above them: bits 0-3 the foreground (bit 3 its bright half), bits 4-6 the
// background, bit 7 blink. The palette numbers its colours blue-green-red.
#ifndef QORT_PLATFORM_TEXT_ATTRIBUTE_H_
#define QORT_PLATFORM_TEXT_ATTRIBUTE_H_

#include <cstdint>

namespace qort {

using TextAttribute = std::uint8_t;

inline constexpr TextAttribute kForegroundBits = 0x0F;
inline constexpr TextAttribute kBackgroundBits = 0x70;
inline constexpr TextAttribute kBlinkBit = 0x80;
inline constexpr TextAttribute kBrightBit = 0x08;  // of a foreground colour
inline constexpr int kBackgroundShift = 4;
inline constexpr std::uint8_t kColourBits = 0x07;  // a colour without its bright half

inline constexpr std::uint8_t ForegroundOf(TextAttribute attribute) {
  return attribute & kForegroundBits;
}
inline constexpr std::uint8_t BackgroundOf(TextAttribute attribute) {
  return static_cast<std::uint8_t>((attribute & kBackgroundBits) >> kBackgroundShift);
}
inline constexpr bool BlinksIn(TextAttribute attribute) {
  return (attribute & kBlinkBit) != 0;
}

// The palette.
namespace colour {
enum : std::uint8_t {
  kBlack,
  kBlue,
  kGreen,
  kCyan,
  kRed,
  kMagenta,
  kBrown,
  kLightGrey,
  kDarkGrey,
  kLightBlue,
  kLightGreen,
  kLightCyan,
  kLightRed,
  kLightMagenta,
  kYellow,
  kWhite,
};
}  // namespace colour

// Light grey on black: what a screen that cannot report its cells is taken to show.
inline constexpr TextAttribute kLightGrey = colour::kLightGrey;

}  // namespace qort

#endif  // QORT_PLATFORM_TEXT_ATTRIBUTE_H_
