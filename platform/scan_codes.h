// The codes of the keys without a character as line input receives them: character code 0
// or 224 (the cursor and editing block), then a scan code of the PC keyboard that tells the
// key and its Shift, Ctrl or Alt form apart. Every keyboard backend gives the same codes.
#ifndef QORT_PLATFORM_SCAN_CODES_H_
#define QORT_PLATFORM_SCAN_CODES_H_

#include <cstdint>

namespace qort {

inline constexpr std::uint8_t kExtendedKey = 0;
inline constexpr std::uint8_t kExtendedKeyPrefix = 224;

// The cursor and editing keys: their scan codes alone, with Ctrl and with Alt.
enum EditingKey { kHome, kUp, kPageUp, kLeft, kRight, kEnd, kDown, kPageDown, kInsert, kDel };
struct EditingScanCodes {
  std::uint8_t plain, control, alt;
};
inline constexpr EditingScanCodes kEditingScanCodes[] = {
    {71, 119, 151},  // Home
    {72, 141, 152},  // Up
    {73, 132, 153},  // PgUp
    {75, 115, 155},  // Left
    {77, 116, 157},  // Right
    {79, 117, 159},  // End
    {80, 145, 160},  // Down
    {81, 118, 161},  // PgDn
    {82, 146, 162},  // Ins
    {83, 147, 163},  // Del
};

// Function keys F1-F12: their scan codes alone, with Shift, Ctrl and Alt.
struct FunctionScanCodes {
  std::uint8_t plain, shift, control, alt;
};
inline constexpr FunctionScanCodes kFunctionScanCodes[] = {
    {59, 84, 94, 104},  {60, 85, 95, 105},  {61, 86, 96, 106},    {62, 87, 97, 107},
    {63, 88, 98, 108},  {64, 89, 99, 109},  {65, 90, 100, 110},   {66, 91, 101, 111},
    {67, 92, 102, 112}, {68, 93, 103, 113}, {133, 135, 137, 139}, {134, 136, 138, 140},
};

}  // namespace qort

#endif  // QORT_PLATFORM_SCAN_CODES_H_
