// An in-memory control program for tests: a flat file system of named entries, a record of
// every call made, and failures on demand with any number.
#ifndef QORT_TESTS_SUPPORT_MEMORY_CONTROL_PROGRAM_H_
#define QORT_TESTS_SUPPORT_MEMORY_CONTROL_PROGRAM_H_

#include <functional>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/doscalls.h"
#include "platform/must_complete_depth.h"
#include "tests/support/memory_command_line.h"

namespace qort {

// What DosExit throws in place of ending the process, so that a test can see the code.
struct ProcessExit {
  std::uint32_t code;
};

class MemoryControlProgram final : public ControlProgram {
 public:
  enum class EntryKind { kFile, kDirectory, kCharacterDevice, kFifo, kSocket, kSymbolicLink };
  struct Entry {
    EntryKind kind = EntryKind::kFile;
    std::string content;
    std::uint8_t attributes = 0;
    std::uint32_t packedLastWrite = 0;  // date in the high half, time in the low half
  };

  MemoryControlProgram();
  // Arguments as a shell passes them, handed over split as on POSIX: argv[0] is the program
  // name, and QueryPassedArgument gives the arguments.
  void SetArguments(std::vector<std::string> argv, std::string programPath = "/usr/bin/qort");
  // The command line as its parts stand, as on a system that hands over one command line,
  // for the scanner and for what a caller does with its tokens; QueryPassedArgument then
  // gives nothing until SetComparedArguments names another split of the line.
  void SetRawCommandLine(std::string_view argumentString, std::string_view nameField = "qort",
                         std::string programPath = "/usr/bin/qort");
  // With a raw command line: argv, argv[0] the program name, as a C runtime splits the same
  // line, for QueryPassedArgument to give beside the tokens.
  void SetComparedArguments(std::vector<std::string> argv) { passedArguments_ = std::move(argv); }

  // The file system. A name whose part before the last '/' is not a directory here cannot
  // be created.
  void AddFile(const std::string& name, std::string content = {}, std::uint8_t attributes = 0,
               std::uint32_t packedLastWrite = 0x5A210000);
  void AddDirectory(const std::string& name);
  // A device node, FIFO, socket or symbolic link (which the existence test finds as a file).
  void AddDevice(const std::string& name, EntryKind kind = EntryKind::kCharacterDevice);
  // Makes a standard handle a terminal (DosQueryHType gives it the console attribute).
  void MakeTerminal(HFile handle) { terminals_.insert(handle); }
  void Remove(const std::string& name) { entries_.erase(name); }
  bool Exists(const std::string& name) const { return entries_.count(name) != 0; }
  const Entry* Find(const std::string& name) const;

  // Every call made, one line each: the call's name and its main arguments, for example
  // "DosOpen RESCAN.NOW 0x12 0x42 size=0 attribute=0", "DosWrite 3 0", "DosClose 3".
  const std::vector<std::string>& Calls() const { return calls_; }
  void ClearCalls() { calls_.clear(); }
  // The bytes written to handles 1 and 2, and to other handles that were not files.
  const std::string& Written(HFile handle) { return written_[handle]; }
  std::size_t OpenHandleCount() const { return handles_.size(); }

  // The next call of that name (or the next `times` calls) fails with `code`.
  void FailNext(std::string_view call, ApiRet code, int times = 1);
  // Runs `action` once, at the start of the next call of that name: what another process
  // does between two calls of this one.
  void BeforeNext(std::string_view call, std::function<void()> action);

  // An interruption of `kind` (XCPT_SIGNAL_INTR, ...), as a signal delivers it: offered to
  // the exception handlers at once, or held while a must-complete section is open and
  // offered when it closes. Delivery is recorded as a call ("interrupt 0x1"). When no handler
  // dismisses it, the process ends with kInterruptedExitCode, whatever the kind. On POSIX that
  // is the status a shell shows for the death by Ctrl-C's signal (128 + SIGINT); on Win32 the
  // code of a process that a console event ends (STATUS_CONTROL_C_EXIT).
#if defined(_WIN32)
  static constexpr std::uint32_t kInterruptedExitCode = 0xC000013A;
#else
  static constexpr std::uint32_t kInterruptedExitCode = 130;
#endif
  void Interrupt(std::uint32_t kind);
  std::uint32_t MustCompleteDepth() const {
    return mustComplete_.Depth();
  }

  QORT_CONTROL_PROGRAM_OVERRIDES
  bool ArgumentsHandedOverSplit() override {
    return argumentsSplit_;
  }
  bool QueryPassedArgument(std::uint32_t index, std::string_view* argument) override;

 private:
  std::set<HFile> terminals_;
  // Records the call; gives the failure planned for it, or 0.
  ApiRet Record(std::string line);
  bool ParentExists(const std::string& name) const;
  void DeliverInterrupt(std::uint32_t kind);

  std::map<std::string, Entry> entries_;
  std::map<HFile, std::string> handles_;  // open handle to the entry's name
  std::map<HFile, std::string> written_;
  std::map<std::string, std::vector<ApiRet>, std::less<>> failures_;
  std::vector<std::string> calls_;
  std::map<std::string, std::vector<std::function<void()>>, std::less<>> beforeCalls_;
  qort::MustCompleteDepth<std::uint32_t> mustComplete_;
  std::vector<std::uint32_t> heldInterrupts_;
  HFile nextHandle_ = 3;
  int openSearches_ = 0;
  RawCommandLineImage commandLine_;
  std::vector<std::string> passedArguments_;  // argv, or the compared split of the line
  bool argumentsSplit_ = true;
  std::string programPath_;
  ThreadInfoBlock2 threadBlock2_{};
  ThreadInfoBlock threadBlock_{};
  ProcessInfoBlock processBlock_{};
};

}  // namespace qort

#endif  // QORT_TESTS_SUPPORT_MEMORY_CONTROL_PROGRAM_H_
