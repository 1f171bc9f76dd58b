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

#include <cstring>

#include "platform/bump_heap.h"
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

void* Allocate(std::size_t size, std::size_t alignment) {
  void* block = heap.Allocate(size, alignment);
  if (block == nullptr) errno = ENOMEM;
  return block;
}

// A block released before start-up filled the slot has nobody to report it: the process
// ends as the C library's own allocator would end it.
[[noreturn]] void ReportInvalidRelease(qort::CodeAddress releaser) {
  if (qort::InvalidRelease != nullptr) qort::InvalidRelease(releaser);
  abort();
}

}  // namespace

extern "C" {

void* malloc(std::size_t size) {
  return Allocate(size, qort::BumpHeap::kAlignment);
}

// A block this heap never gave out is a run-time error of the program, reported at the
// place that handed it back.
[[gnu::noinline]] void free(void* block) {
  if (block != nullptr && !heap.Release(block)) {
    ReportInvalidRelease(reinterpret_cast<qort::CodeAddress>(__builtin_return_address(0)));
  }
}

void* calloc(std::size_t count, std::size_t size) {
  std::size_t total;
  if (__builtin_mul_overflow(count, size, &total)) {
    errno = ENOMEM;
    return nullptr;
  }
  void* block = Allocate(total, qort::BumpHeap::kAlignment);
  // Released room of the arena is handed out again, so it is not known to be zero.
  if (block != nullptr) std::memset(block, 0, total);
  return block;
}

void* realloc(void* block, std::size_t size) {
  if (block == nullptr) return malloc(size);
  if (size == 0) {
    free(block);
    return nullptr;
  }
  if (heap.BlockSize(block) == 0) {
    ReportInvalidRelease(reinterpret_cast<qort::CodeAddress>(__builtin_return_address(0)));
  }
  void* resized = heap.Resize(block, size);
  if (resized == nullptr) errno = ENOMEM;
  return resized;
}

void* aligned_alloc(std::size_t alignment, std::size_t size) {
  return Allocate(size, alignment);
}

void* memalign(std::size_t alignment, std::size_t size) {
  return Allocate(size, alignment);
}

int posix_memalign(void** result, std::size_t alignment, std::size_t size) {
  if (alignment < sizeof(void*) || (alignment & (alignment - 1)) != 0) return EINVAL;
  void* block = heap.Allocate(size, alignment);
  if (block == nullptr) return ENOMEM;
  *result = block;
  return 0;
}

void* valloc(std::size_t size) {
  return Allocate(size, kPageSize);
}

void* pvalloc(std::size_t size) {
  return Allocate((size + kPageSize - 1) & ~(kPageSize - 1), kPageSize);
}

std::size_t malloc_usable_size(void* block) {
  return heap.BlockSize(block);
}

}  // extern "C"
