// How the tests start a program of the build under test. A build for a processor that the
// machine cannot run (aarch64 on an x86-64 machine) runs its programs under an emulator, the
// build's QORT_TARGET_EMULATOR. Without binfmt_misc, which is never registered for the tests,
// the system cannot start such a program by itself. So the emulator stands first in every
// command that starts one, whether directly or through sh, strace, setsid or setpriv.
#ifndef QORT_TESTS_SUPPORT_TARGET_PROGRAM_H_
#define QORT_TESTS_SUPPORT_TARGET_PROGRAM_H_

#include <string>
#include <string_view>
#include <vector>

namespace qort::support {

// The emulator's path, or empty when the programs run as they are.
inline constexpr std::string_view kTargetEmulator = QORT_TARGET_EMULATOR;

// The start of the argv that runs `program`: the emulator, if any, then the program.
inline std::vector<std::string> TargetCommand(const std::string& program) {
  std::vector<std::string> command;
  if (!kTargetEmulator.empty()) command.emplace_back(kTargetEmulator);
  command.push_back(program);
  return command;
}

// `error` (a program's standard error) without the line the emulator adds when the program
// it runs ends by a signal ("qemu: uncaught target signal 3 (Quit) - core dumped"); as it is
// when the program runs without an emulator.
inline std::string WithoutEmulatorSignalLine(std::string error) {
  if (kTargetEmulator.empty()) return error;
  constexpr std::string_view kLine = "qemu: uncaught target signal ";
  for (std::size_t at = error.find(kLine); at != std::string::npos; at = error.find(kLine, at)) {
    if (at != 0 && error[at - 1] != '\n') {
      at += kLine.size();
      continue;
    }
    const std::size_t end = error.find('\n', at);
    error.erase(at, end == std::string::npos ? std::string::npos : end - at + 1);
  }
  return error;
}

}  // namespace qort::support

#endif  // QORT_TESTS_SUPPORT_TARGET_PROGRAM_H_
