#include "platform/win32/signals.h"

namespace qort {

// Filled in by the break handling.
void InstallConsoleBreakHandlers(const Win32ControlProgram* /*controlProgram*/) {}

namespace {
std::uint32_t mustCompleteDepth = 0;
}  // namespace

// Only counted until the break handling holds the events.
std::uint32_t EnterMustComplete() {
  return ++mustCompleteDepth;
}
std::uint32_t ExitMustComplete() {
  if (mustCompleteDepth > 0) --mustCompleteDepth;
  return mustCompleteDepth;
}

// Filled in by the fault handling.
void InstallProcessorFaultHandlers() {}

}  // namespace qort
