// The control program on Win32: files through CreateFileA and friends, the command line as
// Windows keeps it, the end of the process through ExitProcess. Return codes are
// GetLastError's.
#ifndef QORT_PLATFORM_WIN32_DOSCALLS_H_
#define QORT_PLATFORM_WIN32_DOSCALLS_H_

#include <string>

#include "platform/doscalls.h"
#include "platform/win32/command_line.h"

namespace qort {

class Win32ControlProgram final : public ControlProgram {
 public:
  Win32ControlProgram() : Win32ControlProgram(0, nullptr) {}
  // `argc` and `argv` as the C runtime split the command line for main().
  Win32ControlProgram(int argc, const char* const* argv);

  ApiRet DosGetInfoBlocks(ThreadInfoBlock** thread, ProcessInfoBlock** process) override;
  ApiRet DosOpen(const char* name, HFile* handle, std::uint32_t* action, std::uint32_t size,
                 std::uint32_t attribute, std::uint32_t openFlags, std::uint32_t openMode,
                 void* extendedAttributes) override;
  ApiRet DosWrite(HFile handle, const void* buffer, std::uint32_t count,
                  std::uint32_t* written) override;
  ApiRet DosClose(HFile handle) override;
  ApiRet DosDelete(const char* name) override;
  ApiRet DosQueryHType(HFile handle, std::uint32_t* type, std::uint32_t* deviceAttribute) override;
  // One entry, the name itself: wildcards are never expanded, so a name holding '*' or '?'
  // is not found and matches no other file.
  ApiRet DosFindFirst(const char* name, HDir* dir, std::uint32_t attributeMask,
                      FileFindBuf3* buffer, std::uint32_t bufferSize, std::uint32_t* count,
                      std::uint32_t level) override;
  ApiRet DosFindClose(HDir dir) override;
  ApiRet DosQueryModuleName(HModule module, std::uint32_t size, char* buffer) override;
  ApiRet DosSetSignalExceptionFocus(std::uint32_t flag, std::uint32_t* count) override;
  ApiRet DosEnterMustComplete(std::uint32_t* nesting) override;
  ApiRet DosExitMustComplete(std::uint32_t* nesting) override;
  [[noreturn]] void DosExit(std::uint32_t action, std::uint32_t code) override;
  // argv[index] as the C runtime split it: the command line's own tokenizer has no escape
  // for a double quote, which programs that start this one use, so the two are compared.
  bool QueryPassedArgument(std::uint32_t index, std::string_view* argument) override;

  // Something the platform itself must undo before the process ends (the console's mode,
  // say), run by DosExit. One slot; the last set wins.
  void SetExitAction(void (*action)()) { exitAction_ = action; }
  void (*ExitAction() const)() { return exitAction_; }

 private:
  int argc_;
  const char* const* argv_;
  bool commandLineBuilt_ = false;
  std::string commandLine_;
  std::size_t commandLineOffset_ = 0;
  ThreadInfoBlock2 threadBlock2_{};
  ThreadInfoBlock threadBlock_{};
  ProcessInfoBlock processBlock_{};
  void (*exitAction_)() = nullptr;
};

}  // namespace qort

#endif  // QORT_PLATFORM_WIN32_DOSCALLS_H_
