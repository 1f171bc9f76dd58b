/*
 * Drives BumpHeap through its public calls over a 1024-byte arena, with FakePages standing in for
 * the system's pages. The fixture builds a fresh heap for each test, while the page records are
 * static and are emptied in SetUp. The tests go from placement in the arena through release and
 * refusal to blocks with pages of their own, and end with Resize, which can pass through all of
 * these.
 */
#include "platform/bump_heap.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <new>
#include <vector>

namespace qort {
namespace {

constexpr std::size_t kPage = 4096;

// Pages from the test's own heap, with a record of what was mapped and unmapped.
struct FakePages {
  // Static because PageSource holds plain function pointers, which carry no object along; Map and
  // Unmap can share state only this way.
  static inline std::vector<std::pair<void*, std::size_t>> mapped;
  static inline std::vector<std::pair<void*, std::size_t>> unmapped;
  static inline bool refuse = false;

  static void* Map(std::size_t length) {
    // Null is how a page source says that the system has no pages left; nothing is recorded then.
    if (refuse) return nullptr;
    // Aligned new, not std::aligned_alloc: the Windows C library has no aligned_alloc.
    void* pages = ::operator new (length, std::align_val_t{kPage});
    mapped.emplace_back(pages, length);
    return pages;
  }
  // The aligned delete must name the same alignment as the aligned new in Map. The length is only
  // recorded, so that a test can compare it with the mapped one.
  static void Unmap(void* pages, std::size_t length) {
    unmapped.emplace_back(pages, length);
    ::operator delete (pages, std::align_val_t{kPage});
  }
};

class BumpHeapTest : public ::testing::Test {
 protected:
  // The records outlive the fixture object, so without this a test would count the pages of the
  // one before it.
  void SetUp() override {
    FakePages::mapped.clear();
    FakePages::unmapped.clear();
    FakePages::refuse = false;
  }

  // Starting at a page boundary makes the place of an aligned block in the arena the same in every
  // run, for alignments up to 4096.
  alignas(kPage) unsigned char arena_[1024] = {};
  BumpHeap heap_{arena_, sizeof arena_, {FakePages::Map, FakePages::Unmap, kPage}};
};

bool Aligned(const void* block, std::size_t alignment) {
  return reinterpret_cast<std::uintptr_t>(block) % alignment == 0;
}

TEST_F(BumpHeapTest, BlocksAreAlignedDistinctAndKeepTheirBytes) {
  struct Case {
    std::size_t size;
    std::size_t alignment;
  };
  // The edge cases are size 0, which counts as one byte, and alignment 8, which is still raised to
  // 16.
  const Case cases[] = {{0, 16}, {1, 16}, {15, 16}, {16, 16}, {17, 8}, {40, 64}, {3, 256}};
  // An arena that starts off the larger alignments still gives aligned blocks.
  alignas(kPage) unsigned char other[512] = {};
  // The arena starts 16 bytes past a multiple of 256, so the first address that fits is other +
  // 256, not the arena's start. The page functions are null because the arena alone has to serve
  // this block.
  BumpHeap offset(other + 16, sizeof other - 16, {nullptr, nullptr, kPage});
  void* aligned = offset.Allocate(8, 256);
  ASSERT_NE(aligned, nullptr);
  EXPECT_TRUE(Aligned(aligned, 256));

  std::vector<std::pair<unsigned char*, std::size_t>> blocks;
  for (const Case& c : cases) {
    auto* block = static_cast<unsigned char*>(heap_.Allocate(c.size, c.alignment));
    ASSERT_NE(block, nullptr) << c.size;
    EXPECT_TRUE(Aligned(block, c.alignment < 16 ? 16 : c.alignment)) << c.size;
    EXPECT_EQ(heap_.BlockSize(block), c.size == 0 ? 1 : c.size);
    // Each block is filled with its own number, 1 to 7, and read back only after the last one is
    // made. A later block or its bookkeeping that overlapped an earlier one would show as a wrong
    // byte.
    std::memset(block, static_cast<int>(blocks.size() + 1), c.size == 0 ? 1 : c.size);
    blocks.emplace_back(block, c.size == 0 ? 1 : c.size);
  }
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    for (std::size_t j = 0; j < blocks[i].second; ++j) {
      ASSERT_EQ(blocks[i].first[j], i + 1) << "block " << i << " byte " << j;
    }
  }
  EXPECT_TRUE(FakePages::mapped.empty());
}

TEST_F(BumpHeapTest, ReleasingTheNewestBlockGivesItsRoomBackAndAnOlderOneDoesNot) {
  void* older = heap_.Allocate(100);
  const std::size_t afterOlder = heap_.ArenaUsed();
  void* newer = heap_.Allocate(100);
  EXPECT_TRUE(heap_.Release(newer));
  EXPECT_EQ(heap_.ArenaUsed(), afterOlder);
  // The same address comes back, since the released room is the first that is free again.
  EXPECT_EQ(heap_.Allocate(100), newer);

  // A live block now lies above the older one, so its release succeeds but cannot lower the top.
  const std::size_t used = heap_.ArenaUsed();
  EXPECT_TRUE(heap_.Release(older));
  EXPECT_EQ(heap_.ArenaUsed(), used);
}

TEST_F(BumpHeapTest, WhatIsNoLiveBlockIsRefused) {
  alignas(16) unsigned char outside[64] = {};
  void* block = heap_.Allocate(32);
  EXPECT_FALSE(heap_.Release(outside + 16)) << "memory the heap never gave out";
  // Inside the live 32-byte block and well aligned, but not where it starts.
  EXPECT_FALSE(heap_.Release(static_cast<unsigned char*>(block) + 16));
  // The first block's header comes before its bytes, so no block begins at the very start of the
  // arena.
  EXPECT_FALSE(heap_.Release(arena_));
  EXPECT_EQ(heap_.BlockSize(arena_ + 1), 0u);
  EXPECT_TRUE(heap_.Release(block));
  EXPECT_FALSE(heap_.Release(block)) << "a second release of the same block";
  EXPECT_EQ(heap_.BlockSize(block), 0u);
  EXPECT_EQ(heap_.Resize(block, 8), nullptr);
  EXPECT_EQ(heap_.Allocate(8, 24), nullptr) << "an alignment that is no power of two";
}

TEST_F(BumpHeapTest, ABlockTooBigForTheArenaGetsPagesThatGoBackOnRelease) {
  // Leaves at most 124 of the 1024 bytes, too few for the 200 asked for next.
  void* small = heap_.Allocate(900);
  ASSERT_NE(small, nullptr);
  auto* big = static_cast<unsigned char*>(heap_.Allocate(200, 64));
  ASSERT_NE(big, nullptr);
  ASSERT_EQ(FakePages::mapped.size(), 1u);
  EXPECT_TRUE(Aligned(big, 64));
  EXPECT_EQ(FakePages::mapped[0].second, kPage);
  std::memset(big, 0xAB, 200);
  EXPECT_EQ(heap_.BlockSize(big), 200u);

  // 3 * 4096 bytes would fill three pages exactly; the header pushes the request into a fourth.
  void* huge = heap_.Allocate(3 * kPage);
  ASSERT_EQ(FakePages::mapped.size(), 2u);
  EXPECT_EQ(FakePages::mapped[1].second, 4 * kPage) << "the header needs room in front";

  EXPECT_TRUE(heap_.Release(big));
  EXPECT_TRUE(heap_.Release(huge));
  ASSERT_EQ(FakePages::unmapped.size(), 2u);
  EXPECT_EQ(FakePages::unmapped[0], FakePages::mapped[0]);
  EXPECT_EQ(FakePages::unmapped[1], FakePages::mapped[1]);

  FakePages::refuse = true;
  EXPECT_EQ(heap_.Allocate(2000), nullptr);
  // Adding a header to SIZE_MAX wraps round to a small number; the answer has to be null, not a
  // tiny block.
  EXPECT_EQ(heap_.Allocate(SIZE_MAX), nullptr);
  EXPECT_EQ(heap_.Allocate(8, 2 * kPage), nullptr) << "pages serve no larger alignment";
}

TEST_F(BumpHeapTest, ResizeGrowsTheNewestBlockInPlaceAndMovesAnyOtherKeepingItsBytes) {
  auto* first = static_cast<unsigned char*>(heap_.Allocate(10));
  std::memcpy(first, "0123456789", 10);
  EXPECT_EQ(heap_.Resize(first, 200), first) << "the newest block grows in place";
  EXPECT_EQ(heap_.BlockSize(first), 200u);
  EXPECT_EQ(std::memcmp(first, "0123456789", 10), 0);

  // Takes the place of the newest block, so the next Resize of first can no longer grow in place.
  void* second = heap_.Allocate(10);
  auto* moved = static_cast<unsigned char*>(heap_.Resize(first, 300));
  ASSERT_NE(moved, nullptr);
  EXPECT_NE(moved, first);
  EXPECT_EQ(std::memcmp(moved, "0123456789", 10), 0);
  EXPECT_EQ(heap_.BlockSize(first), 0u) << "the old block is released";
  EXPECT_EQ(heap_.BlockSize(second), 10u);

  // Out of the arena into pages, and a refusal that keeps the block.
  auto* paged = static_cast<unsigned char*>(heap_.Resize(moved, 5000));
  ASSERT_NE(paged, nullptr);
  EXPECT_EQ(std::memcmp(paged, "0123456789", 10), 0);
  FakePages::refuse = true;
  // A failed Resize must leave the old block live at its old size, as the next check shows.
  EXPECT_EQ(heap_.Resize(paged, 50000), nullptr);
  EXPECT_EQ(heap_.BlockSize(paged), 5000u);
  FakePages::refuse = false;
  EXPECT_TRUE(heap_.Release(paged));
}

}  // namespace
}  // namespace qort
