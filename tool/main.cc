// qort: creates or refreshes a semaphore file.
#include "platform/posix_doscalls.h"
#include "platform/terminal_device.h"
#include "platform/terminal_keyboard.h"
#include "platform/terminal_video.h"
#include "tool/entry.h"

int main(int argc, char** argv) {
  // Lives for the whole run: the program never returns from its entry.
  qort::PosixControlProgram controlProgram(argc, argv);
  qort::InstallControlProgram(&controlProgram);
  // The screen and keyboard are the controlling terminal, whose mode DosExit puts back.
  qort::TerminalDevice terminal;
  qort::TerminalVideo video(terminal);
  qort::TerminalKeyboard keyboard(terminal);
  qort::InstallVideoSubsystem(&video);
  qort::InstallKeyboardSubsystem(&keyboard);
  controlProgram.SetExitAction(qort::RestoreTerminalMode);
  qort::ProgramEntry();
}
