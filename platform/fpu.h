// The floating-point unit's set-up.
#ifndef QORT_PLATFORM_FPU_H_
#define QORT_PLATFORM_FPU_H_

#include <cstdint>

namespace qort {

// The program's control word, in the x87 unit's layout: 64-bit significand, rounding to
// nearest; invalid operation, division by zero and overflow unmasked (they reach the program
// as SIGFPE), the denormal, underflow and precision exceptions masked.
inline constexpr std::uint16_t kFloatingPointControlWord = 0x1332;

// Resets the unit (pending exceptions cleared) and sets it up as `controlWord` says:
// - x86-64 and i686: the word into the x87 unit, and its masks and rounding into the SSE
//   control register;
// - any other processor: its own trap enables (FPCR on aarch64, the FPC register on s390x)
//   for the unmasked exceptions, through the C library, and the rounding. The precision has
//   no counterpart there. A processor that cannot trap (most aarch64 cores, and qemu's
//   aarch64) keeps every exception masked: a division by zero gives an infinity and the
//   program goes on.
void ResetFloatingPointUnit(std::uint16_t controlWord);

// The SSE control register that carries the masks and rounding of an x87 control word.
std::uint32_t SseControlFor(std::uint16_t controlWord);

}  // namespace qort

#endif  // QORT_PLATFORM_FPU_H_
