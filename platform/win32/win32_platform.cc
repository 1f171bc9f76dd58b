// The whole platform of a program on Win32: the control program over the command line that
// Windows keeps, the console as its keyboard, and as its screen whatever standard error is,
// chosen when the first text is about to be shown: a console, drawn on; plain text on
// anything else (a file, a pipe; CR LF line ends, as the system's text files have them);
// nothing when the process has no standard error. The end of the process ends a plain line
// left open, and leaves a console that showed anything at the start of a line and in the
// attribute it had at start-up.
#include "platform/native_platform.h"

#include <new>
#include <string>
#include <vector>

#include "platform/forwarding_video.h"
#include "platform/native_control_program.h"
#include "platform/plain_text_video.h"
#include "platform/win32/console_keyboard.h"
#include "platform/win32/console_video.h"
#include "platform/win32/handle_output.h"
#include "platform/win32/wide_text.h"

namespace qort {
namespace {

class ChosenVideo final : public ForwardingVideo {
 public:
  // A plain line left open gets its end; the console, when anything was shown on it, a line
  // end and its start-up attribute.
  void EndOfProgram() {
    if (chosen_ == &plain_) plain_.FinishLine();
    if (chosen_ == &console_) console_.EndOfProgram();
  }
  // A report that follows the screen on standard error starts a line of its own, as what
  // follows the program does.
  void EndScreenLine() override { EndOfProgram(); }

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
  Win32Platform(int argc, const char* const* argv) : controlProgram(argc, argv) {}
  NativeControlProgram controlProgram;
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

// The C runtime's own split of the command line into wide arguments, as its start-up hands
// it to wmain().
struct StartupInfo {
  int newMode;
};
extern "C" int __wgetmainargs(int* argc, wchar_t*** argv, wchar_t*** environment,
                              int expandWildcards, StartupInfo* startup);

// The wide arguments as UTF-8, kept for the life of the process.
std::vector<std::string> passedArguments;
std::vector<const char*> passedPointers;

}  // namespace

// Windows hands over the command line whole (GetCommandLineW); the C runtime's split of it
// is what the argument is checked against. main()'s own, in the ANSI code page, is not used.
void InstallNativePlatform(int /*argc*/, const char* const* /*argv*/) {
  int count = 0;
  wchar_t** wide = nullptr;
  wchar_t** environment = nullptr;
  StartupInfo startup{};
  if (__wgetmainargs(&count, &wide, &environment, 0, &startup) != 0 || wide == nullptr) count = 0;
  for (int i = 0; i < count; ++i) passedArguments.push_back(Utf8FromWide(wide[i]));
  for (const std::string& argument : passedArguments) passedPointers.push_back(argument.c_str());
  passedPointers.push_back(nullptr);
  installed = new (platformStorage) Win32Platform(count, passedPointers.data());
  InstallControlProgram(&installed->controlProgram);
  InstallVideoSubsystem(&installed->video);
  InstallKeyboardSubsystem(&installed->keyboard);
  installed->controlProgram.SetExitAction(EndOfProgram);
}

}  // namespace qort
