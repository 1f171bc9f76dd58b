#include "platform/kbdcalls.h"

namespace qort {
namespace {

// What KbdCharIn reaches before a keyboard is installed: none, so every call fails.
class NoKeyboard final : public KeyboardSubsystem {
 public:
  constexpr NoKeyboard() = default;
  ApiRet KbdCharIn(KBDKEYINFO* key, std::uint16_t, HKbd) override {
    *key = KBDKEYINFO{};
    return ERROR_KBD_NO_KEYBOARD;
  }
};

constinit NoKeyboard noKeyboard;
KeyboardSubsystem* installedKeyboard = nullptr;

}  // namespace

void InstallKeyboardSubsystem(KeyboardSubsystem* keyboard) {
  installedKeyboard = keyboard;
}
KeyboardSubsystem& InstalledKeyboardSubsystem() {
  return installedKeyboard != nullptr ? *installedKeyboard : noKeyboard;
}

}  // namespace qort
