// The program's own heap (the static program's allocator): the C library's allocation
// functions served by a BumpHeap, the same on every system (program_heap_functions.cc). Each
// system gives its pages. A block handed back that the heap never gave out is a run-time
// failure of the program, which InvalidRelease raises with the address of the code that
// released the block. Start-up fills that slot; the failure does not return.
#ifndef QORT_PLATFORM_PROGRAM_HEAP_H_
#define QORT_PLATFORM_PROGRAM_HEAP_H_

#include <cstddef>

#include "platform/bump_heap.h"
#include "platform/code_address.h"

namespace qort {

using InvalidReleaseFunction = void (*)(CodeAddress releaserAddress);
extern InvalidReleaseFunction InvalidRelease;

// The static program's heap, and the system's pages for its large blocks, in pages of
// kHeapPageSize.
inline constexpr std::size_t kHeapPageSize = 4096;
extern BumpHeap ProgramHeap;
void* MapHeapPages(std::size_t length);
void UnmapHeapPages(void* pages, std::size_t length);

// malloc, calloc, free and realloc over `heap`; a failed allocation sets errno to ENOMEM.
// `releaser` is the address of the code that called free or realloc, where a block the heap
// never gave out is reported.
void* HeapAllocate(BumpHeap& heap, std::size_t size, std::size_t alignment = BumpHeap::kAlignment);
void* HeapAllocateZeroed(BumpHeap& heap, std::size_t count, std::size_t size);
void HeapRelease(BumpHeap& heap, void* block, CodeAddress releaser);
void* HeapResize(BumpHeap& heap, void* block, std::size_t size, CodeAddress releaser);

}  // namespace qort

#endif  // QORT_PLATFORM_PROGRAM_HEAP_H_
