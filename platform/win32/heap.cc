// The C library's allocation functions, served by a BumpHeap over a static arena, in place of
// msvcrt's: linked only into the static programs (never into the tests), so that a block
// handed back that the heap never gave out is the program's run-time failure, as on every
// system, where msvcrt's free would take it without a word. Every allocation of the program's
// own code, the language's runtime included, comes here; msvcrt keeps its own blocks (the
// arguments it splits), which nobody hands back. The arena lies in zero-filled memory, so
// pages it never reaches are never touched.
#include <windows.h>

#include "platform/program_heap.h"

namespace {

constexpr std::size_t kArenaSize = 256 * 1024;
constexpr std::size_t kPageSize = 4096;  // the system's pages; larger blocks come in these

void* MapPages(std::size_t length) {
  return VirtualAlloc(nullptr, length, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
}

void UnmapPages(void* pages, std::size_t /*length*/) {
  VirtualFree(pages, 0, MEM_RELEASE);
}

alignas(kPageSize) unsigned char arena[kArenaSize];
constinit qort::BumpHeap heap(arena, sizeof arena, {MapPages, UnmapPages, kPageSize});

}  // namespace

extern "C" {

void* malloc(std::size_t size) {
  return qort::HeapAllocate(heap, size);
}

[[gnu::noinline]] void free(void* block) {
  qort::HeapRelease(heap, block, reinterpret_cast<qort::CodeAddress>(__builtin_return_address(0)));
}

void* calloc(std::size_t count, std::size_t size) {
  return qort::HeapAllocateZeroed(heap, count, size);
}

[[gnu::noinline]] void* realloc(void* block, std::size_t size) {
  return qort::HeapResize(heap, block, size,
                          reinterpret_cast<qort::CodeAddress>(__builtin_return_address(0)));
}

}  // extern "C"
