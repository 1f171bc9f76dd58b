// The whole platform of a program on POSIX: the control program over the process's argv, and
// the controlling terminal as its screen and keyboard, whose mode the end of the process puts
// back. Made once in main() and installed for the rest of the run.
#ifndef QORT_PLATFORM_POSIX_PLATFORM_H_
#define QORT_PLATFORM_POSIX_PLATFORM_H_

#include "platform/posix_doscalls.h"
#include "platform/terminal_device.h"
#include "platform/terminal_keyboard.h"
#include "platform/terminal_video.h"

namespace qort {

class PosixPlatform {
 public:
  PosixPlatform(int argc, const char* const* argv);
  PosixPlatform(const PosixPlatform&) = delete;
  PosixPlatform& operator=(const PosixPlatform&) = delete;

  PosixControlProgram& ControlProgram() { return controlProgram_; }

 private:
  PosixControlProgram controlProgram_;
  TerminalDevice terminal_;
  TerminalVideo video_{terminal_};
  TerminalKeyboard keyboard_{terminal_};
};

}  // namespace qort

#endif  // QORT_PLATFORM_POSIX_PLATFORM_H_
