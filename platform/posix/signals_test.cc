#include "platform/posix/signals.h"

#include <unistd.h>

#include "gtest/gtest.h"

namespace qort {
namespace {

TEST(SignalsTest, TheStackExtentHoldsTheRunningStack) {
  const StackExtent stack = CurrentStackExtent();
  const auto here = reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0));
  ASSERT_NE(stack.lowest, 0u);
  EXPECT_LE(stack.lowest, here);
  EXPECT_LT(here, stack.top);
  EXPECT_EQ(stack.pageSize, static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE)));
}

}  // namespace
}  // namespace qort
