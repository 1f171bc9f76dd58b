// The whole platform of a program on POSIX: the control program over the process's argv, the
// controlling terminal as its keyboard, and as its screen whatever standard error is. The
// screen is chosen when the first text is about to be shown: a terminal, drawn on; plain text
// on that terminal when it cannot move a cursor (TERM dumb or unset); plain text on anything
// else (a file, a pipe, a socket, /dev/null); nothing when standard error is closed. The end
// of the process leaves the terminal in its own colours, at the start of a line and in the
// mode it had, and ends a plain line left open.
#include "platform/native_platform.h"

#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <new>

#include "platform/forwarding_video.h"
#include "platform/native_control_program.h"
#include "platform/plain_text_video.h"
#include "platform/posix/descriptor_output.h"
#include "platform/posix/terminal_device.h"
#include "platform/posix/terminal_keyboard.h"
#include "platform/posix/terminal_video.h"

namespace qort {
namespace {

// True when the variable is set to something: an empty value counts as unset.
bool EnvironmentSays(const char* name) {
  const char* value = getenv(name);
  return value != nullptr && value[0] != '\0';
}

// A terminal of no known type is taken for one that cannot move its cursor.
bool TerminalIsDumb() {
  const char* type = getenv("TERM");
  return type == nullptr || type[0] == '\0' || strcmp(type, "dumb") == 0;
}

// Hands every call to the screen chosen at the first one, so that a run that shows nothing
// opens nothing and reads no environment.
class ChosenVideo final : public ForwardingVideo {
 public:
  explicit ChosenVideo(TerminalDevice& terminal)
      : terminal_(terminal),
        terminalVideo_(terminal),
        plainOnTerminal_(terminal),
        plainOnStandardError_(standardError_) {}

  // The end of the program for the screen in use, if one was chosen: the terminal gets its
  // default colours and a line end, a plain screen the end of a line left open. Runs
  // inside a signal handler too.
  void EndOfProgram() {
    if (chosen_ == &terminalVideo_) terminalVideo_.EndOfProgram();
    if (plain_ != nullptr) plain_->FinishLine();
  }
  // A report that follows the screen on standard error starts a line of its own, as what
  // follows the program does, and is written there without stopping a run in the
  // background, whether or not the screen was ever opened.
  void EndScreenLine() override {
    KeepOutputStopsBlocked();
    EndOfProgram();
  }

 private:
  VideoSubsystem& Chosen() override {
    if (chosen_ != nullptr) return *chosen_;
    if (!terminal_.Present()) {
      plain_ = &plainOnStandardError_;  // which fails quietly when it is closed
    } else if (TerminalIsDumb()) {
      plain_ = &plainOnTerminal_;
    } else {
      // https://no-color.org: any non-empty value asks for no colours.
      if (EnvironmentSays("NO_COLOR")) terminalVideo_.LeaveOutColours();
      chosen_ = &terminalVideo_;
      return *chosen_;
    }
    chosen_ = plain_;
    return *chosen_;
  }

  TerminalDevice& terminal_;
  TerminalVideo terminalVideo_;
  DescriptorOutput standardError_{STDERR_FILENO};
  PlainTextVideo plainOnTerminal_;
  PlainTextVideo plainOnStandardError_;
  VideoSubsystem* chosen_ = nullptr;
  PlainTextVideo* plain_ = nullptr;
};

struct PosixPlatform {
  PosixPlatform(int argc, const char* const* argv) : controlProgram(argc, argv) {}

  NativeControlProgram controlProgram;
  TerminalDevice terminal;
  ChosenVideo video{terminal};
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
  installed = new (platformStorage) PosixPlatform(argc, argv);
  InstallControlProgram(&installed->controlProgram);
  InstallVideoSubsystem(&installed->video);
  InstallKeyboardSubsystem(&installed->keyboard);
  installed->controlProgram.SetExitAction(EndTerminalSession);
}

}  // namespace qort
