#include "platform/load_base.h"

#include <elf.h>
#include <link.h>

// The linker places the program's own ELF header at the start of its first loaded segment.
extern "C" const ElfW(Ehdr) __ehdr_start;
// The linker's mark for the end of the program's code.
extern "C" const char etext[];

namespace qort {

std::uintptr_t ProgramLoadBias() {
  // Read from memory, without a system call: the segment that starts at file offset 0 holds
  // the header, so its linked address and the header's real address differ by the bias.
  const auto header = reinterpret_cast<std::uintptr_t>(&__ehdr_start);
  const auto* segments = reinterpret_cast<const ElfW(Phdr)*>(header + __ehdr_start.e_phoff);
  for (int i = 0; i < __ehdr_start.e_phnum; ++i) {
    if (segments[i].p_type == PT_LOAD && segments[i].p_offset == 0) {
      return header - static_cast<std::uintptr_t>(segments[i].p_vaddr);
    }
  }
  return 0;
}

std::uintptr_t ProgramLinkedBase() {
  return 0;
}

std::uintptr_t ProgramLowestLinkedAddress() {
  const auto header = reinterpret_cast<std::uintptr_t>(&__ehdr_start);
  const auto* segments = reinterpret_cast<const ElfW(Phdr)*>(header + __ehdr_start.e_phoff);
  std::uintptr_t lowest = 0;
  bool found = false;
  for (int i = 0; i < __ehdr_start.e_phnum; ++i) {
    if (segments[i].p_type != PT_LOAD) continue;
    const auto address = static_cast<std::uintptr_t>(segments[i].p_vaddr);
    if (!found || address < lowest) lowest = address;
    found = true;
  }
  return lowest;
}

std::uintptr_t ProgramCodeEnd() {
  return reinterpret_cast<std::uintptr_t>(etext);
}

}  // namespace qort
