// The whole platform of a program on POSIX: the control program over the process's argv, and
// the controlling terminal as its screen and keyboard, which the end of the process leaves in
// its own colours, at the start of a line and in the mode it had.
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
PosixPlatform* installed = nullptr;

// Run by DosExit and before a signal's default action: may run inside a signal handler.
void EndTerminalSession() {
  installed->video.EndOfProgram();
  RestoreTerminalMode();
}

}  // namespace

void InstallNativePlatform(int argc, const char* const* argv) {
  auto* platform = new (platformStorage) PosixPlatform(argc, argv);
  installed = platform;
  InstallControlProgram(&platform->controlProgram);
  InstallVideoSubsystem(&platform->video);
  InstallKeyboardSubsystem(&platform->keyboard);
  platform->controlProgram.SetExitAction(EndTerminalSession);
}

}  // namespace qort
