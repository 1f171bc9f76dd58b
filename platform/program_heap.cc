#include "platform/program_heap.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace qort {

InvalidReleaseFunction InvalidRelease = nullptr;

namespace {

// A block released before start-up filled the slot has nobody to report it: the process
// ends as the C library's own allocator would end it.
[[noreturn]] void ReportInvalidRelease(CodeAddress releaser) {
  if (InvalidRelease != nullptr) InvalidRelease(releaser);
  std::abort();
}

}  // namespace

void* HeapAllocate(BumpHeap& heap, std::size_t size, std::size_t alignment) {
  void* block = heap.Allocate(size, alignment);
  if (block == nullptr) errno = ENOMEM;
  return block;
}

void* HeapAllocateZeroed(BumpHeap& heap, std::size_t count, std::size_t size) {
  std::size_t total;
  if (__builtin_mul_overflow(count, size, &total)) {
    errno = ENOMEM;
    return nullptr;
  }
  void* block = HeapAllocate(heap, total);
  // Released room of the arena is handed out again, so it is not known to be zero.
  if (block != nullptr) std::memset(block, 0, total);
  return block;
}

// A block this heap never gave out is a run-time error of the program, reported at the
// place that handed it back.
void HeapRelease(BumpHeap& heap, void* block, CodeAddress releaser) {
  if (block != nullptr && !heap.Release(block)) ReportInvalidRelease(releaser);
}

void* HeapResize(BumpHeap& heap, void* block, std::size_t size, CodeAddress releaser) {
  if (block == nullptr) return HeapAllocate(heap, size);
  if (size == 0) {
    HeapRelease(heap, block, releaser);
    return nullptr;
  }
  if (heap.BlockSize(block) == 0) ReportInvalidRelease(releaser);
  void* resized = heap.Resize(block, size);
  if (resized == nullptr) errno = ENOMEM;
  return resized;
}

}  // namespace qort
