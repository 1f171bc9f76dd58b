// The program heap's pages on Win32. msvcrt keeps its own blocks (the arguments it splits),
// which nobody hands back; every allocation of the program's own code, the language's
// runtime included, goes to the program heap.
#include <windows.h>

#include "platform/program_heap.h"

namespace qort {

void* MapHeapPages(std::size_t length) {
  return VirtualAlloc(nullptr, length, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
}

void UnmapHeapPages(void* pages, std::size_t /*length*/) {
  VirtualFree(pages, 0, MEM_RELEASE);
}

}  // namespace qort
