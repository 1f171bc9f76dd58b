#include "platform/fpu.h"

#include <fenv.h>

namespace qort {
namespace {

// x87: exception masks in bits 0-5, rounding in bits 10-11. SSE: masks in bits 7-12,
// rounding in bits 13-14, in the same order.
constexpr std::uint16_t kX87MaskBits = 0x3F;
constexpr int kX87RoundingShift = 10;
constexpr std::uint16_t kRoundingBits = 0x3;
constexpr int kSseMaskShift = 7;
constexpr int kSseRoundingShift = 13;

#if !defined(__x86_64__) && !defined(__i386__)
// The x87 masks that have a C library exception of the same meaning (the denormal operand
// has none).
constexpr std::uint16_t kX87InvalidMask = 0x01;
constexpr std::uint16_t kX87ZeroDivideMask = 0x04;
constexpr std::uint16_t kX87OverflowMask = 0x08;
constexpr std::uint16_t kX87UnderflowMask = 0x10;
constexpr std::uint16_t kX87PrecisionMask = 0x20;

// The C library's exceptions that the control word leaves unmasked.
int TrapsOf(std::uint16_t controlWord) {
  int traps = 0;
  if ((controlWord & kX87InvalidMask) == 0) traps |= FE_INVALID;
  if ((controlWord & kX87ZeroDivideMask) == 0) traps |= FE_DIVBYZERO;
  if ((controlWord & kX87OverflowMask) == 0) traps |= FE_OVERFLOW;
  if ((controlWord & kX87UnderflowMask) == 0) traps |= FE_UNDERFLOW;
  if ((controlWord & kX87PrecisionMask) == 0) traps |= FE_INEXACT;
  return traps;
}

// The x87 rounding field (0 nearest, 1 down, 2 up, 3 toward zero) as the C library's mode.
int RoundingOf(std::uint16_t controlWord) {
  constexpr int kModes[] = {FE_TONEAREST, FE_DOWNWARD, FE_UPWARD, FE_TOWARDZERO};
  return kModes[(controlWord >> kX87RoundingShift) & kRoundingBits];
}
#endif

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
  feclearexcept(FE_ALL_EXCEPT);
  fesetround(RoundingOf(controlWord));
  const int traps = TrapsOf(controlWord);
  fedisableexcept(FE_ALL_EXCEPT & ~traps);
  // Fails, changing nothing, where the processor cannot trap.
  feenableexcept(traps);
#endif
}

}  // namespace qort
