#include "platform/viocalls.h"

#include "platform/kbdcalls.h"

namespace qort {
namespace {

// What the calls reach before anything is installed: no screen and no keyboard, so every
// call fails and nothing is shown, as in a detached process.
class NoScreen final : public VideoSubsystem, public KeyboardSubsystem {
 public:
  constexpr NoScreen() = default;
  ApiRet VioGetFont(VIOFONTINFO*, HVio) override { return ERROR_VIO_NO_SCREEN; }
  ApiRet VioSetCurType(const VIOCURSORINFO*, HVio) override { return ERROR_VIO_NO_SCREEN; }
  ApiRet VioGetMode(VIOMODEINFO*, HVio) override { return ERROR_VIO_NO_SCREEN; }
  ApiRet VioGetCurPos(std::uint16_t*, std::uint16_t*, HVio) override { return ERROR_VIO_NO_SCREEN; }
  ApiRet VioSetCurPos(std::uint16_t, std::uint16_t, HVio) override { return ERROR_VIO_NO_SCREEN; }
  ApiRet VioReadCellStr(char*, std::uint16_t*, std::uint16_t, std::uint16_t, HVio) override {
    return ERROR_VIO_NO_SCREEN;
  }
  ApiRet VioWrtCharStrAtt(const char*, std::uint16_t, std::uint16_t, std::uint16_t,
                          const std::uint8_t*, HVio) override {
    return ERROR_VIO_NO_SCREEN;
  }
  ApiRet VioScrollUp(std::uint16_t, std::uint16_t, std::uint16_t, std::uint16_t, std::uint16_t,
                     const std::uint8_t*, HVio) override {
    return ERROR_VIO_NO_SCREEN;
  }
  bool WinAlarm(HWnd, std::uint32_t) override { return false; }
  void BeginUpdate() override {}
  ApiRet KbdCharIn(KBDKEYINFO* key, std::uint16_t, HKbd) override {
    *key = KBDKEYINFO{};
    return ERROR_KBD_NO_KEYBOARD;
  }
};

constinit NoScreen noScreen;
VideoSubsystem* installedVideo = nullptr;
KeyboardSubsystem* installedKeyboard = nullptr;

}  // namespace

void InstallVideoSubsystem(VideoSubsystem* video) {
  installedVideo = video;
}
VideoSubsystem& InstalledVideoSubsystem() {
  return installedVideo != nullptr ? *installedVideo : noScreen;
}

void InstallKeyboardSubsystem(KeyboardSubsystem* keyboard) {
  installedKeyboard = keyboard;
}
KeyboardSubsystem& InstalledKeyboardSubsystem() {
  return installedKeyboard != nullptr ? *installedKeyboard : noScreen;
}

}  // namespace qort
