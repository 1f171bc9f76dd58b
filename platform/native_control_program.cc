#include "platform/native_control_program.h"

#include "platform/error_numbers.h"

namespace qort {

NativeControlProgram::NativeControlProgram(int argc, const char* const* argv)
    : argc_(argc), argv_(argv) {
  threadBlock2_.tib2_ultid = 1;
  threadBlock_.tib_ptib2 = &threadBlock2_;
  processBlock_.pib_ultype = PT_WINDOWABLEVIO;
}

bool NativeControlProgram::QueryPassedArgument(std::uint32_t index, std::string_view* argument) {
  if ((index == 0 && !ArgumentsHandedOverSplit()) || index >= static_cast<std::uint32_t>(argc_) ||
      argv_[index] == nullptr) {
    return false;
  }
  *argument = argv_[index];
  return true;
}

ApiRet NativeControlProgram::DosGetInfoBlocks(ThreadInfoBlock** thread,
                                              ProcessInfoBlock** process) {
  if (process != nullptr) {
    processBlock_.pib_pchcmd = CommandLine();
    *process = &processBlock_;
  }
  if (thread != nullptr) *thread = &threadBlock_;
  return NO_ERROR;
}

ApiRet NativeControlProgram::DosSetSignalExceptionFocus(std::uint32_t flag, std::uint32_t* count) {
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
  if (exitAction_ != nullptr) exitAction_();
  EndProcess(code);
}

}  // namespace qort
