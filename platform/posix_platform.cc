/*
 * Installs the object's own members as the process's platform, so the object must outlive every
 * later system call.
 */
#include "platform/posix_platform.h"

namespace qort {

PosixPlatform::PosixPlatform(int argc, const char* const* argv) : controlProgram_(argc, argv) {
  InstallControlProgram(&controlProgram_);
  InstallVideoSubsystem(&video_);
  InstallKeyboardSubsystem(&keyboard_);
  controlProgram_.SetExitAction(RestoreTerminalMode);
}

}  // namespace qort
