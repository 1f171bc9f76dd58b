#include "lifecycle/termination.h"

#include "platform/doscalls.h"
#include "services/file_variable.h"

namespace qort {

std::int32_t ExitCode = 0;
CodeAddress ErrorAddress = 0;

void FinishProcess(std::int32_t exitCode, CodeAddress errorAddress) {
  ExitCode = exitCode;
  ErrorAddress = errorAddress;
  IoResult = 0;
  if (StandardOutput.State == FileOpenForOutput) CloseFile(StandardOutput);
  DosExit(EXIT_PROCESS, static_cast<std::uint32_t>(ExitCode));
}

void EndProgram(std::int32_t exitCode) { FinishProcess(exitCode, 0); }

}  // namespace qort
