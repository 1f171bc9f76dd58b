// The whole platform of a program on POSIX: the control program over the process's argv, and
// the controlling terminal as its screen and keyboard, whose mode the end of the process puts
// back.
#include "platform/native_platform.h"

#include <new>

#include "platform/posix/doscalls.h"
#include "platform/posix/terminal_device.h"
#include "platform/posix/terminal_keyboard.h"
#include "platform/posix/terminal_video.h"

namespace qort {
namespace {

struct PosixPlatform {
  PosixPlatform(int argc, const char* const* argv) : controlProgram(argc, argv) {}

  PosixControlProgram controlProgram;
  TerminalDevice terminal;
  TerminalVideo video{terminal};
  TerminalKeyboard keyboard{terminal};
};

// Static storage for the one platform: the program ends by DosExit, never by returning, so
// the platform is never destroyed.
alignas(PosixPlatform) unsigned char platformStorage[sizeof(PosixPlatform)];

}  // namespace

void InstallNativePlatform(int argc, const char* const* argv) {
  auto* platform = new (platformStorage) PosixPlatform(argc, argv);
  InstallControlProgram(&platform->controlProgram);
  InstallVideoSubsystem(&platform->video);
  InstallKeyboardSubsystem(&platform->keyboard);
  platform->controlProgram.SetExitAction(RestoreTerminalMode);
}

}  // namespace qort
