// The control program of the system the program is built for. What every system does alike
// is written once, in native_control_program.cc: the info blocks, the arguments, the search,
// the signal focus, the must-complete calls and the end. Each system defines the rest in its
// own folder (posix/posix_control_program.cc, win32/win32_control_program.cc): the file
// calls, the look at an entry, the command line and the module name. Its signal code defines
// the functions declared at the end of this header.
#ifndef QORT_PLATFORM_NATIVE_CONTROL_PROGRAM_H_
#define QORT_PLATFORM_NATIVE_CONTROL_PROGRAM_H_

#include <cstdint>
#include <string_view>

#include "platform/doscalls.h"

namespace qort {

class NativeControlProgram final : public ControlProgram {
 public:
  // The arguments as the system passed them split: main()'s on POSIX, the C runtime's split
  // of the command line on Win32. They must outlive the control program.
  NativeControlProgram(int argc, const char* const* argv);

  QORT_CONTROL_PROGRAM_OVERRIDES
  // POSIX: true. Win32: false, the command line is the arguments.
  bool ArgumentsHandedOverSplit() override;
  // argv[index]. Argument 0 only where the arguments are handed over split: elsewhere the
  // program path is the system's, not argv[0].
  bool QueryPassedArgument(std::uint32_t index, std::string_view* argument) override;

  // Something the platform itself must undo before the process ends (the terminal's mode,
  // the console's attribute), run by DosExit and before a signal ends the process. One
  // slot; the last set wins.
  void SetExitAction(void (*action)()) { exitAction_ = action; }
  void (*ExitAction() const)() { return exitAction_; }

 private:
  // Each system's look at `name`, which follows no link at its end: NO_ERROR with `entry`
  // filled for it (FillDirectoryEntry), or the system's number (kErrorFileNotFound for what
  // is no file or directory: a device, a FIFO, a socket, a name with a wildcard).
  ApiRet LookAtEntry(const char* name, FileFindBuf3* entry);

  // The process block's command line (pib_pchcmd): the start of its program-name field, in
  // the layout NUL, program path, NUL, program-name field, NUL, argument string, NUL. Each
  // system gives its own.
  const char* CommandLine();

  int argc_;
  const char* const* argv_;
  ThreadInfoBlock2 threadBlock2_{};
  ThreadInfoBlock threadBlock_{};
  ProcessInfoBlock processBlock_{};
  void (*exitAction_)() = nullptr;
};

// What each system's signal code gives the control program.
//
// Makes the interrupts (Ctrl-C and its kin, kill requests) XCPT_SIGNAL exceptions from here
// on, but for those the process started with ignored, which stay ignored. `controlProgram`,
// when given, supplies the exit action that runs before such a signal ends the process.
// Installed once; later calls only update the control program.
void InstallInterruptHandlers(const NativeControlProgram* controlProgram = nullptr);
// A must-complete section (DosEnterMustComplete). Each gives the depth after the call;
// leaving a section that was never entered does nothing.
std::uint32_t EnterMustComplete();
std::uint32_t ExitMustComplete();
// The end of the process once the exit action has run: by the interrupt whose report ends
// the program, as the system ends a program for it, else with `code`.
[[noreturn]] void EndProcess(std::uint32_t code);

}  // namespace qort

#endif  // QORT_PLATFORM_NATIVE_CONTROL_PROGRAM_H_
