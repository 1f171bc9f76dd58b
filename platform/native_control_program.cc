/*
 * Answers control program calls from the object's own state and passes the rest on. The
 * constructor fills the info blocks once, and later calls hand out pointers into the object. A
 * search is a single look at one name, while signal focus, must-complete depth and the process's
 * end go to the system's signal code.
 */
#include "platform/native_control_program.h"

#include "platform/error_numbers.h"

namespace qort {
namespace {

// Every search finds one entry, and is over at once.
constexpr HDir kOnlySearchHandle = 1;

}  // namespace

NativeControlProgram::NativeControlProgram(int argc, const char* const* argv)
    : argc_(argc), argv_(argv) {
  threadBlock2_.tib2_ultid = 1;
  // This points into the object itself, so a copy would still refer to the original's second
  // block.
  threadBlock_.tib_ptib2 = &threadBlock2_;
  processBlock_.pib_ultype = PT_WINDOWABLEVIO;
  processBlock_.pib_pchcmd = CommandLine();
}

bool NativeControlProgram::QueryPassedArgument(std::uint32_t index, std::string_view* argument) {
  // With argc_ 3, indexes 1 and 2 can succeed and 3 fails; on failure *argument keeps its old
  // value.
  if ((index == 0 && !ArgumentsHandedOverSplit()) || index >= static_cast<std::uint32_t>(argc_) ||
      argv_[index] == nullptr) {
    return false;
  }
  *argument = argv_[index];
  return true;
}

ApiRet NativeControlProgram::DosGetInfoBlocks(ThreadInfoBlock** thread,
                                              ProcessInfoBlock** process) {
  if (process != nullptr) *process = &processBlock_;
  if (thread != nullptr) *thread = &threadBlock_;
  return NO_ERROR;
}

// One entry, the name itself: wildcards are never expanded, so a name holding '*' or '?'
// matches no other file.
ApiRet NativeControlProgram::DosFindFirst(const char* name, HDir* dir, std::uint32_t attributeMask,
                                          FileFindBuf3* buffer, std::uint32_t bufferSize,
                                          std::uint32_t* count, std::uint32_t level) {
  // Checked before the look, which fills a whole FileFindBuf3.
  if (level != FIL_STANDARD || bufferSize < sizeof(FileFindBuf3)) return kErrorInvalidParameter;
  if (const ApiRet error = LookAtEntry(name, buffer); error != NO_ERROR) return error;
  // The buffer is already filled when a directory is turned away, but *dir and *count are not set.
  if ((buffer->attrFile & FILE_DIRECTORY) != 0 && (attributeMask & FILE_DIRECTORY) == 0) {
    return kErrorFileNotFound;
  }
  *dir = kOnlySearchHandle;
  if (count != nullptr) *count = 1;
  return NO_ERROR;
}

ApiRet NativeControlProgram::DosFindClose(HDir dir) {
  return dir == kOnlySearchHandle ? NO_ERROR : kErrorBadHandle;
}

ApiRet NativeControlProgram::DosSetSignalExceptionFocus(std::uint32_t flag, std::uint32_t* count) {
  // Set before the flag is checked, so a refused call reports 1 too.
  if (count != nullptr) *count = 1;
  if (flag != SIG_SETFOCUS) return kErrorInvalidParameter;
  InstallInterruptHandlers(this);
  return NO_ERROR;
}

ApiRet NativeControlProgram::DosEnterMustComplete(std::uint32_t* nesting) {
  const std::uint32_t depth = EnterMustComplete();
  if (nesting != nullptr) *nesting = depth;
  return NO_ERROR;
}

ApiRet NativeControlProgram::DosExitMustComplete(std::uint32_t* nesting) {
  const std::uint32_t depth = ExitMustComplete();
  if (nesting != nullptr) *nesting = depth;
  return NO_ERROR;
}

void NativeControlProgram::DosExit(std::uint32_t /*action*/, std::uint32_t code) {
  // Has to come first, since EndProcess does not return.
  if (exitAction_ != nullptr) exitAction_();
  EndProcess(code);
}

}  // namespace qort
