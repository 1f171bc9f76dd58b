#include "lifecycle/startup.h"

#include "services/file_variable.h"

namespace qort {

void StartRuntime(std::uint32_t /*stackSize*/) {}

void OpenStandardFiles() {
  BindFileName(StandardInput, {});
  OpenFileForInput(StandardInput);
  BindFileName(StandardOutput, {});
  OpenFileForOutput(StandardOutput);
}

void UtilityStartup() {}

}  // namespace qort
