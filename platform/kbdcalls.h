// The keyboard call of console line input, with its OS/2 name and contract. The
// implementations: the controlling terminal (posix/terminal_keyboard.h), the Win32 console
// (win32/console_keyboard.h) and a queue of keys for tests (tests/support/memory_screen.h).
#ifndef QORT_PLATFORM_KBDCALLS_H_
#define QORT_PLATFORM_KBDCALLS_H_

#include <cstdint>

#include "platform/doscalls.h"

namespace qort {

using HKbd = std::uint16_t;

inline constexpr HKbd kKeyboardHandle = 0;
inline constexpr std::uint16_t IO_WAIT = 0;
inline constexpr std::uint16_t IO_NOWAIT = 1;

inline constexpr ApiRet ERROR_KBD_NO_KEYBOARD = 439;  // nothing to read keys from

#pragma pack(push, 1)
struct KBDKEYINFO {
  std::uint8_t chChar;  // character code; 0 or 224 announce an extended key
  std::uint8_t chScan;  // scan code
  std::uint8_t fbStatus;
  std::uint8_t bNlsShift;
  std::uint16_t fsState;
  std::uint32_t time;
};
#pragma pack(pop)
static_assert(sizeof(KBDKEYINFO) == 10);

class KeyboardSubsystem {
 public:
  virtual ~KeyboardSubsystem() = default;
  // With IO_WAIT waits for the next key.
  virtual ApiRet KbdCharIn(KBDKEYINFO* key, std::uint16_t wait, HKbd keyboard) = 0;
};

// Makes `keyboard` the one KbdCharIn reaches (null: none, every call fails). It must outlive
// its use.
void InstallKeyboardSubsystem(KeyboardSubsystem* keyboard);
KeyboardSubsystem& InstalledKeyboardSubsystem();

inline ApiRet KbdCharIn(KBDKEYINFO* key, std::uint16_t wait, HKbd keyboard) {
  return InstalledKeyboardSubsystem().KbdCharIn(key, wait, keyboard);
}

}  // namespace qort

#endif  // QORT_PLATFORM_KBDCALLS_H_
