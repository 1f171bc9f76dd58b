/*
 * Keeps the one process-wide pointer to the screen that the header's inline calls go through. The
 * pointer is stored without taking ownership. While it is null, lookups give a built-in screen
 * that shows nothing, so callers get a failure result instead of meeting a null pointer.
 */
#include "platform/viocalls.h"

namespace qort {
namespace {

// What the calls reach before anything is installed: no screen, so every call fails and
// nothing is shown, as in a detached process.
class NoScreen final : public VideoSubsystem {
 public:
  constexpr NoScreen() = default;
  ApiRet VioGetFont(VIOFONTINFO*, HVio) override { return ERROR_VIO_NO_SCREEN; }
  ApiRet VioSetCurType(const VIOCURSORINFO*, HVio) override { return ERROR_VIO_NO_SCREEN; }
  ApiRet VioGetMode(VIOMODEINFO*, HVio) override { return ERROR_VIO_NO_SCREEN; }
  ApiRet VioGetCurPos(std::uint16_t*, std::uint16_t*, HVio) override { return ERROR_VIO_NO_SCREEN; }
  ApiRet VioSetCurPos(std::uint16_t, std::uint16_t, HVio) override { return ERROR_VIO_NO_SCREEN; }
  // The buffer and *length stay as the caller set them.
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
  void BeginUpdate(UpdateStart /*start*/) override {}
};

// Constant initialisation makes this ready before any dynamic initialiser runs, so even a video
// call made that early finds it.
constinit NoScreen noScreen;
VideoSubsystem* installedVideo = nullptr;

}  // namespace

void InstallVideoSubsystem(VideoSubsystem* video) {
  installedVideo = video;
}
VideoSubsystem& InstalledVideoSubsystem() {
  // Chosen on each call, so installing null later brings the failing screen back.
  return installedVideo != nullptr ? *installedVideo : noScreen;
}

}  // namespace qort
