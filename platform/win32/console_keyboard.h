// The keyboard on the Win32 console: key events read with ReadConsoleInputW, turned into the
// character and scan codes of line input. A character key gives its code page 437 byte and
// its scan code; a key without a character (a function, cursor or editing key, or a letter
// with Alt) gives 0, or 224 for the keys of the separate cursor and editing block, and the
// scan code of the key with its Shift, Ctrl or Alt form.
#ifndef QORT_PLATFORM_WIN32_CONSOLE_KEYBOARD_H_
#define QORT_PLATFORM_WIN32_CONSOLE_KEYBOARD_H_

#include <cstdint>

#include "platform/kbdcalls.h"

namespace qort {

// The fields of a console key event that count.
struct ConsoleKeyEvent {
  bool keyDown;
  std::uint16_t virtualKey;
  std::uint16_t scanCode;
  char16_t character;
  std::uint32_t controlKeys;  // dwControlKeyState
};

// The key of one event, or false for an event that gives none (a key let go, a modifier on
// its own, a character that code page 437 cannot show).
bool KeyOfConsoleEvent(const ConsoleKeyEvent& event, KBDKEYINFO* key);

class ConsoleKeyboard final : public KeyboardSubsystem {
 public:
  // Fails without a console. The wait for a key is alertable, so that work queued for this
  // thread (a console break) runs meanwhile.
  ApiRet KbdCharIn(KBDKEYINFO* key, std::uint16_t wait, HKbd keyboard) override;

 private:
  bool openTried_ = false;
  void* input_ = nullptr;  // the console's input buffer, CONIN$
};

}  // namespace qort

#endif  // QORT_PLATFORM_WIN32_CONSOLE_KEYBOARD_H_
