// The control program on POSIX: files through open(2) and friends, the arguments as argv,
// the end of the process through _exit(2).
#ifndef QORT_PLATFORM_POSIX_DOSCALLS_H_
#define QORT_PLATFORM_POSIX_DOSCALLS_H_

#include "platform/doscalls.h"

namespace qort {

class PosixControlProgram final : public ControlProgram {
 public:
  PosixControlProgram(int argc, const char* const* argv);

  ApiRet DosGetInfoBlocks(ThreadInfoBlock** thread, ProcessInfoBlock** process) override;
  ApiRet DosOpen(const char* name, HFile* handle, std::uint32_t* action, std::uint32_t size,
                 std::uint32_t attribute, std::uint32_t openFlags, std::uint32_t openMode,
                 void* extendedAttributes) override;
  ApiRet DosWrite(HFile handle, const void* buffer, std::uint32_t count,
                  std::uint32_t* written) override;
  ApiRet DosClose(HFile handle) override;
  ApiRet DosDelete(const char* name) override;
  ApiRet DosQueryHType(HFile handle, std::uint32_t* type, std::uint32_t* deviceAttribute) override;
  ApiRet DosFindFirst(const char* name, HDir* dir, std::uint32_t attributeMask,
                      FileFindBuf3* buffer, std::uint32_t bufferSize, std::uint32_t* count,
                      std::uint32_t level) override;
  ApiRet DosFindClose(HDir dir) override;
  ApiRet DosQueryModuleName(HModule module, std::uint32_t size, char* buffer) override;
  ApiRet DosSetSignalExceptionFocus(std::uint32_t flag, std::uint32_t* count) override;
  ApiRet DosEnterMustComplete(std::uint32_t* nesting) override;
  ApiRet DosExitMustComplete(std::uint32_t* nesting) override;
  [[noreturn]] void DosExit(std::uint32_t action, std::uint32_t code) override;
  // The arguments are argv: argv[index] as main() received it, argv[0] the program path.
  bool ArgumentsHandedOverSplit() override { return true; }
  bool QueryPassedArgument(std::uint32_t index, std::string_view* argument) override;

  // Something the platform itself must undo before the process ends (the terminal's mode,
  // say), run by DosExit. One slot; the last set wins.
  void SetExitAction(void (*action)()) { exitAction_ = action; }
  // The action set with SetExitAction, or null; a signal left to its default action runs it
  // first.
  void (*ExitAction() const)() { return exitAction_; }

 private:
  int argc_;
  const char* const* argv_;
  ThreadInfoBlock2 threadBlock2_{};
  ThreadInfoBlock threadBlock_{};
  ProcessInfoBlock processBlock_{};
  void (*exitAction_)() = nullptr;
};

// Writes the packed FAT date and time of a POSIX time, clamped to the range the layout can
// hold (1980-01-01 00:00:00 to 2107-12-31 23:59:58). The time is UTC: local time would mean
// reading TZ and the zone file at every start (seven system calls, and as many instructions
// as a fifth to a half of the whole run), and the program reads no configuration.
void PackFileTime(long long secondsSinceEpoch, FDate* date, FTime* time);

}  // namespace qort

#endif  // QORT_PLATFORM_POSIX_DOSCALLS_H_
