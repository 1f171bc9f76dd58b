// The platform of the system the program is built for: its control program, and its screen
// and keyboard. Made and installed once, before anything else runs; it lives until the
// process ends.
#ifndef QORT_PLATFORM_NATIVE_PLATFORM_H_
#define QORT_PLATFORM_NATIVE_PLATFORM_H_

namespace qort {

// Installs the control program, the video and the keyboard subsystems of this system.
// `argc` and `argv` are main()'s: the command line of a system that hands it over split.
void InstallNativePlatform(int argc, const char* const* argv);

}  // namespace qort

#endif  // QORT_PLATFORM_NATIVE_PLATFORM_H_
