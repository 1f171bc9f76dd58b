#include "platform/bump_heap.h"

#include <cstring>

namespace qort {

// In front of every block; as large as the alignment on every processor (its fields take
// 16 bytes on a 64-bit one, 12 on a 32-bit one), so that the block after it stays aligned.
struct alignas(BumpHeap::kAlignment) BumpHeap::Header {
  std::size_t size;     // as asked for
  std::uint32_t tag;    // kArenaBlock, kMappedBlock, or kReleased after release
  std::uint32_t shift;  // mapped blocks: bytes from the start of the pages to the block
};

namespace {

constexpr std::uint32_t kArenaBlock = 0xB1A2E7A0;
constexpr std::uint32_t kMappedBlock = 0xB1A2E7A1;
constexpr std::uint32_t kReleased = 0xB1A2E7AF;

bool IsPowerOfTwo(std::size_t n) {
  return n != 0 && (n & (n - 1)) == 0;
}

// Rounds n up to a multiple of the power of two `to`; false when that overflows.
bool RoundUp(std::size_t n, std::size_t to, std::size_t* rounded) {
  if (n > SIZE_MAX - (to - 1)) return false;
  *rounded = (n + to - 1) & ~(to - 1);
  return true;
}

}  // namespace

bool BumpHeap::InArena(const void* block) const {
  const auto* byte = static_cast<const unsigned char*>(block);
  return byte >= arena_ && byte < arena_ + size_;
}

BumpHeap::Header* BumpHeap::LiveHeader(const void* block) const {
  if (block == nullptr) return nullptr;
  const auto address = reinterpret_cast<std::uintptr_t>(block);
  if (address % kAlignment != 0) return nullptr;
  if (InArena(block) && static_cast<const unsigned char*>(block) < arena_ + sizeof(Header)) {
    return nullptr;
  }
  auto* header = reinterpret_cast<Header*>(address) - 1;
  if (InArena(block) ? header->tag != kArenaBlock : header->tag != kMappedBlock) return nullptr;
  return header;
}

void* BumpHeap::Allocate(std::size_t size, std::size_t alignment) {
  static_assert(sizeof(Header) == kAlignment, "a header keeps the block after it aligned");
  if (!IsPowerOfTwo(alignment)) return nullptr;
  if (alignment < kAlignment) alignment = kAlignment;
  if (size == 0) size = 1;
  std::size_t length, start, end;
  if (!RoundUp(size, kAlignment, &length)) return nullptr;

  // The arena: the header right in front of the block, the block on its alignment (of the
  // address, whatever the arena's own).
  const auto base = reinterpret_cast<std::uintptr_t>(arena_);
  if (RoundUp(base + top_ + sizeof(Header), alignment, &start) && (start -= base) <= size_ &&
      length <= size_ - start) {
    end = start + length;
    auto* header = reinterpret_cast<Header*>(arena_ + start) - 1;
    *header = Header{size, kArenaBlock, 0};
    top_ = end;
    return arena_ + start;
  }

  // Pages of its own: the header fits in front of the block, which starts on its alignment
  // since the pages do.
  if (pages_.map == nullptr || alignment > pages_.pageSize) return nullptr;
  const std::size_t shift = alignment;
  std::size_t mapped;
  if (length > SIZE_MAX - shift || !RoundUp(shift + length, pages_.pageSize, &mapped)) {
    return nullptr;
  }
  auto* pages = static_cast<unsigned char*>(pages_.map(mapped));
  if (pages == nullptr) return nullptr;
  auto* header = reinterpret_cast<Header*>(pages + shift) - 1;
  *header = Header{size, kMappedBlock, static_cast<std::uint32_t>(shift)};
  return pages + shift;
}

bool BumpHeap::Release(void* block) {
  Header* header = LiveHeader(block);
  if (header == nullptr) return false;
  if (header->tag == kMappedBlock) {
    std::size_t length = 0;
    RoundUp(header->shift + header->size, pages_.pageSize, &length);
    unsigned char* pages = static_cast<unsigned char*>(block) - header->shift;
    header->tag = kReleased;
    pages_.unmap(pages, length);
    return true;
  }
  header->tag = kReleased;
  std::size_t length = 0;
  RoundUp(header->size, kAlignment, &length);
  const auto offset = static_cast<std::size_t>(static_cast<unsigned char*>(block) - arena_);
  if (offset + length == top_) top_ = offset - sizeof(Header);
  return true;
}

void* BumpHeap::Resize(void* block, std::size_t size) {
  Header* header = LiveHeader(block);
  if (header == nullptr) return nullptr;
  if (size == 0) size = 1;
  if (header->tag == kArenaBlock) {
    std::size_t oldLength = 0, newLength = 0;
    RoundUp(header->size, kAlignment, &oldLength);
    const auto offset = static_cast<std::size_t>(static_cast<unsigned char*>(block) - arena_);
    if (offset + oldLength == top_ && RoundUp(size, kAlignment, &newLength) &&
        newLength <= size_ - offset) {
      header->size = size;
      top_ = offset + newLength;
      return block;
    }
  }
  void* moved = Allocate(size);
  if (moved == nullptr) return nullptr;
  std::memcpy(moved, block, header->size < size ? header->size : size);
  Release(block);
  return moved;
}

std::size_t BumpHeap::BlockSize(const void* block) const {
  const Header* header = LiveHeader(block);
  return header == nullptr ? 0 : header->size;
}

}  // namespace qort
