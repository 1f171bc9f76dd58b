#include "platform/fpu.h"

#include <cfenv>

namespace qort {
namespace {

// x87: exception masks in bits 0-5, rounding in bits 10-11. SSE: masks in bits 7-12,
// rounding in bits 13-14, in the same order.
constexpr std::uint16_t kX87MaskBits = 0x3F;
constexpr int kX87RoundingShift = 10;
constexpr std::uint16_t kRoundingBits = 0x3;
constexpr int kSseMaskShift = 7;
constexpr int kSseRoundingShift = 13;

}  // namespace

std::uint32_t SseControlFor(std::uint16_t controlWord) {
  const std::uint32_t masks = controlWord & kX87MaskBits;
  const std::uint32_t rounding = (controlWord >> kX87RoundingShift) & kRoundingBits;
  return (masks << kSseMaskShift) | (rounding << kSseRoundingShift);
}

void ResetFloatingPointUnit(std::uint16_t controlWord) {
#if defined(__x86_64__) || defined(__i386__)
  std::uint32_t sseControl = SseControlFor(controlWord);
  __asm__ volatile(
      "fninit\n\t"
      "fldcw %0\n\t"
      "ldmxcsr %1"
      :
      : "m"(controlWord), "m"(sseControl));
#else
  (void)controlWord;
  std::feclearexcept(FE_ALL_EXCEPT);
#endif
}

}  // namespace qort
