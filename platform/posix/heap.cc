// The C library's allocation functions, served by a BumpHeap over a static arena. Linked
// only into the static program (never into tests or sanitizer builds, which bring their
// own): the C library's allocator costs a few thousand instructions and four system calls
// (brk three times, getrandom) to set itself up at every start, for a program that asks
// for a few hundred bytes. The arena lies in zero-filled memory, so pages it never reaches
// are never made resident.
#include <errno.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <unistd.h>

#include "platform/program_heap.h"

namespace {

constexpr std::size_t kArenaSize = 256 * 1024;
constexpr std::size_t kPageSize = 4096;  // mappings are whole pages of at least this size

void* MapPages(std::size_t length) {
  void* pages = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  return pages == MAP_FAILED ? nullptr : pages;
}

void UnmapPages(void* pages, std::size_t length) {
  munmap(pages, length);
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

void* aligned_alloc(std::size_t alignment, std::size_t size) {
  return qort::HeapAllocate(heap, size, alignment);
}

void* memalign(std::size_t alignment, std::size_t size) {
  return qort::HeapAllocate(heap, size, alignment);
}

int posix_memalign(void** result, std::size_t alignment, std::size_t size) {
  if (alignment < sizeof(void*) || (alignment & (alignment - 1)) != 0) return EINVAL;
  void* block = heap.Allocate(size, alignment);
  if (block == nullptr) return ENOMEM;
  *result = block;
  return 0;
}

void* valloc(std::size_t size) {
  return qort::HeapAllocate(heap, size, kPageSize);
}

void* pvalloc(std::size_t size) {
  return qort::HeapAllocate(heap, (size + kPageSize - 1) & ~(kPageSize - 1), kPageSize);
}

std::size_t malloc_usable_size(void* block) {
  return heap.BlockSize(block);
}

}  // extern "C"
