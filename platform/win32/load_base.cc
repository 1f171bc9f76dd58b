#include "platform/load_base.h"

// The linker's mark at the end of the code section.
extern "C" const char etext[];

namespace qort {

// Filled in with the source-line work: the difference between the image's load address and
// its linked base.
std::uintptr_t ProgramLoadBias() {
  return 0;
}

std::uintptr_t ProgramCodeEnd() {
  return reinterpret_cast<std::uintptr_t>(etext);
}

}  // namespace qort
