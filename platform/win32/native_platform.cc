// The whole platform of a program on Win32: the control program over the command line that
// Windows keeps, the console as its keyboard, and as its screen whatever standard error is,
// chosen when the first text is about to be shown: a console, drawn on; plain text on
// anything else (a file, a pipe); nothing when the process has no standard error. The end of
// the process ends a plain line left open.
#include "platform/native_platform.h"

#include <new>

#include "platform/forwarding_video.h"
#include "platform/plain_text_video.h"
#include "platform/win32/console_keyboard.h"
#include "platform/win32/console_video.h"
#include "platform/win32/doscalls.h"
#include "platform/win32/handle_output.h"

namespace qort {
namespace {

class ChosenVideo final : public ForwardingVideo {
 public:
  // A plain line left open gets its end.
  void EndOfProgram() {
    if (chosen_ == &plain_) plain_.FinishLine();
  }

 private:
  VideoSubsystem& Chosen() override {
    if (chosen_ == nullptr) {
      if (standardError_.IsConsole() && console_.Present()) {
        chosen_ = &console_;
      } else {
        chosen_ = &plain_;  // which fails quietly without a standard error
      }
    }
    return *chosen_;
  }

  ConsoleVideo console_;
  StandardErrorOutput standardError_;
  PlainTextVideo plain_{standardError_};
  VideoSubsystem* chosen_ = nullptr;
};

struct Win32Platform {
  Win32ControlProgram controlProgram;
  ChosenVideo video;
  ConsoleKeyboard keyboard;
};

// Static storage for the one platform: the program ends by DosExit, never by returning, so
// the platform is never destroyed.
alignas(Win32Platform) unsigned char platformStorage[sizeof(Win32Platform)];
Win32Platform* installed = nullptr;

void EndOfProgram() {
  installed->video.EndOfProgram();
}

}  // namespace

// Windows hands over the command line whole (GetCommandLineA): main()'s split of it is not
// used.
void InstallNativePlatform(int /*argc*/, const char* const* /*argv*/) {
  installed = new (platformStorage) Win32Platform;
  InstallControlProgram(&installed->controlProgram);
  InstallVideoSubsystem(&installed->video);
  InstallKeyboardSubsystem(&installed->keyboard);
  installed->controlProgram.SetExitAction(EndOfProgram);
}

}  // namespace qort
