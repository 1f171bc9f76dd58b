// The program heap's pages on POSIX, and the rest of the C library's allocation functions
// (the aligned ones, glibc's own), over the same heap.
#include <errno.h>
#include <stdlib.h>
#include <sys/mman.h>

#include "platform/program_heap.h"

namespace qort {

void* MapHeapPages(std::size_t length) {
  void* pages = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  return pages == MAP_FAILED ? nullptr : pages;
}

void UnmapHeapPages(void* pages, std::size_t length) {
  munmap(pages, length);
}

}  // namespace qort

extern "C" {

void* aligned_alloc(std::size_t alignment, std::size_t size) {
  return qort::HeapAllocate(qort::ProgramHeap, size, alignment);
}

void* memalign(std::size_t alignment, std::size_t size) {
  return qort::HeapAllocate(qort::ProgramHeap, size, alignment);
}

int posix_memalign(void** result, std::size_t alignment, std::size_t size) {
  if (alignment < sizeof(void*) || (alignment & (alignment - 1)) != 0) return EINVAL;
  void* block = qort::ProgramHeap.Allocate(size, alignment);
  if (block == nullptr) return ENOMEM;
  *result = block;
  return 0;
}

void* valloc(std::size_t size) {
  return qort::HeapAllocate(qort::ProgramHeap, size, qort::kHeapPageSize);
}

void* pvalloc(std::size_t size) {
  constexpr std::size_t kPageSize = qort::kHeapPageSize;
  return qort::HeapAllocate(qort::ProgramHeap, (size + kPageSize - 1) & ~(kPageSize - 1),
                            kPageSize);
}

std::size_t malloc_usable_size(void* block) {
  return qort::ProgramHeap.BlockSize(block);
}

}  // extern "C"
