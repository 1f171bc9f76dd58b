// The whole platform of a program on Win32: the control program over the command line that
// Windows keeps, and the console as its screen and keyboard.
#include "platform/native_platform.h"

#include <new>

#include "platform/win32/console_keyboard.h"
#include "platform/win32/console_video.h"
#include "platform/win32/doscalls.h"

namespace qort {
namespace {

struct Win32Platform {
  Win32ControlProgram controlProgram;
  ConsoleVideo video;
  ConsoleKeyboard keyboard;
};

// Static storage for the one platform: the program ends by DosExit, never by returning, so
// the platform is never destroyed.
alignas(Win32Platform) unsigned char platformStorage[sizeof(Win32Platform)];

}  // namespace

// Windows hands over the command line whole (GetCommandLineA): main()'s split of it is not
// used.
void InstallNativePlatform(int /*argc*/, const char* const* /*argv*/) {
  auto* platform = new (platformStorage) Win32Platform;
  InstallControlProgram(&platform->controlProgram);
  InstallVideoSubsystem(&platform->video);
  InstallKeyboardSubsystem(&platform->keyboard);
}

}  // namespace qort
