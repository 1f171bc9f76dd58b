#include "platform/load_base.h"

#include <windows.h>

// The program's own image, as the linker places it: its headers stand at its base.
extern "C" IMAGE_DOS_HEADER __ImageBase;

namespace qort {

// Code positions count from the image base, wherever the system loaded the image: the line
// table holds them so (scripts/line_table.py), and reports show them so.
std::uintptr_t ProgramLoadBias() {
  return reinterpret_cast<std::uintptr_t>(&__ImageBase);
}

// The system may load the image elsewhere (ASLR); its file holds the addresses of its preferred
// base.
std::uintptr_t ProgramLinkedBase() {
  const auto base = reinterpret_cast<std::uintptr_t>(&__ImageBase);
  const auto* headers = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + __ImageBase.e_lfanew);
  return static_cast<std::uintptr_t>(headers->OptionalHeader.ImageBase);
}

// The positions count from the image base itself.
std::uintptr_t ProgramLowestLinkedAddress() {
  return 0;
}

std::uintptr_t ProgramCodeEnd() {
  const auto base = reinterpret_cast<std::uintptr_t>(&__ImageBase);
  const auto* headers = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + __ImageBase.e_lfanew);
  return base + headers->OptionalHeader.BaseOfCode + headers->OptionalHeader.SizeOfCode;
}

}  // namespace qort
