// The keyboard on the controlling terminal: non-canonical input without echo (signals stay
// on), decoded into character and scan codes by KeyDecoder. The terminal's mode is put back
// by RestoreTerminalMode (terminal_device.h) when the program ends.
#ifndef QORT_PLATFORM_POSIX_TERMINAL_KEYBOARD_H_
#define QORT_PLATFORM_POSIX_TERMINAL_KEYBOARD_H_

#include "platform/kbdcalls.h"
#include "platform/posix/key_decoder.h"
#include "platform/posix/terminal_device.h"

namespace qort {

class TerminalKeyboard final : public KeyboardSubsystem {
 public:
  explicit TerminalKeyboard(TerminalDevice& terminal) : terminal_(terminal) {}

  // Fails without a terminal, in the background (which may not read it), and when the
  // terminal hangs up.
  ApiRet KbdCharIn(KBDKEYINFO* key, std::uint16_t wait, HKbd keyboard) override;

 private:
  TerminalDevice& terminal_;
  KeyDecoder decoder_;
};

}  // namespace qort

#endif  // QORT_PLATFORM_POSIX_TERMINAL_KEYBOARD_H_
