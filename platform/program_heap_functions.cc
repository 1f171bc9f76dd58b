// The C library's allocation functions, served by a BumpHeap over a static arena in place of
// the C library's own allocator. Linked only into the static programs, never into tests or
// sanitizer builds, which bring their own. The system's allocator costs thousands of
// instructions and several system calls to set itself up at every start, for a program that
// asks for a few hundred bytes. With this heap, a block handed back that the heap never gave
// out is the program's run-time failure on every system. The arena lies in zero-filled
// memory, so pages it never reaches are never made resident. Each system gives the pages of
// large blocks (MapHeapPages) and any further entry points its C library has.
#include <cstddef>

#include "platform/program_heap.h"

namespace qort {
namespace {

constexpr std::size_t kArenaSize = 256 * 1024;

alignas(kHeapPageSize) unsigned char arena[kArenaSize];

}  // namespace

constinit BumpHeap ProgramHeap(arena, sizeof arena, {MapHeapPages, UnmapHeapPages, kHeapPageSize});

}  // namespace qort

extern "C" {

void* malloc(std::size_t size) {
  return qort::HeapAllocate(qort::ProgramHeap, size);
}

[[gnu::noinline]] void free(void* block) {
  qort::HeapRelease(qort::ProgramHeap, block,
                    reinterpret_cast<qort::CodeAddress>(__builtin_return_address(0)));
}

void* calloc(std::size_t count, std::size_t size) {
  return qort::HeapAllocateZeroed(qort::ProgramHeap, count, size);
}

[[gnu::noinline]] void* realloc(void* block, std::size_t size) {
  return qort::HeapResize(qort::ProgramHeap, block, size,
                          reinterpret_cast<qort::CodeAddress>(__builtin_return_address(0)));
}

}  // extern "C"
