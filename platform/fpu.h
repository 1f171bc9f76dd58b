// The floating-point unit's set-up.
#ifndef QORT_PLATFORM_FPU_H_
#define QORT_PLATFORM_FPU_H_

#include <cstdint>

namespace qort {

// The program's control word: 64-bit significand, rounding to nearest; invalid operation,
// division by zero and overflow unmasked (they reach the program as SIGFPE), the denormal,
// underflow and precision exceptions masked.
inline constexpr std::uint16_t kFloatingPointControlWord = 0x1332;

// Resets the unit (pending exceptions cleared) and loads `controlWord` into the x87 unit and
// the same masks and rounding into the SSE control register.
void ResetFloatingPointUnit(std::uint16_t controlWord);

// The SSE control register that carries the masks and rounding of an x87 control word.
std::uint32_t SseControlFor(std::uint16_t controlWord);

}  // namespace qort

#endif  // QORT_PLATFORM_FPU_H_
