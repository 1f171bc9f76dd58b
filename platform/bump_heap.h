// The heap of a short-lived process: blocks are carved from a fixed arena one after the
// other; only the newest block gives its room back when released (the usual pattern of a
// temporary), the others stay taken until the process ends. A block that no longer fits in
// the arena gets pages of its own, which go back to the system when it is released.
//
// It needs no set-up at run time (a constant-initialised object over a static arena), takes
// no system call while the arena lasts, and is not safe for more than one thread: the
// program has one.
#ifndef QORT_PLATFORM_BUMP_HEAP_H_
#define QORT_PLATFORM_BUMP_HEAP_H_

#include <cstddef>
#include <cstdint>

namespace qort {

class BumpHeap {
 public:
  // Where blocks that do not fit in the arena come from: whole pages, null when the system
  // has none.
  struct PageSource {
    void* (*map)(std::size_t length);
    void (*unmap)(void* pages, std::size_t length);
    std::size_t pageSize;
  };

  // Every block starts at a multiple of this, and so does the arena.
  static constexpr std::size_t kAlignment = 16;

  constexpr BumpHeap(unsigned char* arena, std::size_t size, PageSource pages)
      : arena_(arena), size_(size), pages_(pages) {}

  // A block of `size` bytes (at least one) aligned to `alignment`, a power of two; null when
  // neither the arena nor the page source can serve it, or the alignment is no power of two.
  // Pages of its own serve alignments up to the page size.
  void* Allocate(std::size_t size, std::size_t alignment = kAlignment);
  // False, and nothing changes, when `block` is not a live block of this heap.
  bool Release(void* block);
  // The block with its first min(old, new) bytes at `size` bytes: in place when it is the
  // newest block of the arena and the arena has the room, otherwise moved. Null when no room
  // is to be had (the old block is then kept) or `block` is not a live block of this heap.
  void* Resize(void* block, std::size_t size);
  // The size asked for when the block was made, 0 for what is not a live block of this heap.
  std::size_t BlockSize(const void* block) const;

  // Bytes of the arena in use, padding included.
  std::size_t ArenaUsed() const { return top_; }

 private:
  struct Header;

  Header* LiveHeader(const void* block) const;
  bool InArena(const void* block) const;

  unsigned char* arena_;
  std::size_t size_;
  PageSource pages_;
  std::size_t top_ = 0;  // first free byte of the arena
};

}  // namespace qort

#endif  // QORT_PLATFORM_BUMP_HEAP_H_
