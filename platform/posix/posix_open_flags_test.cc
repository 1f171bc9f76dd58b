/*
 * Checks PosixOpenFlags against a table of flag and mode pairs, some of which must be refused with
 * -1.
 */
#include "platform/posix/posix_open_flags.h"

#include <fcntl.h>
#include <gtest/gtest.h>

namespace qort {
namespace {

TEST(PosixOpenFlagsTest, MapsTheOpenFlagsAndModes) {
  // Part of the result in each accepted row, whatever its access mode.
  constexpr int kAlways = O_CLOEXEC | O_NOCTTY;
  struct Case {
    std::uint32_t openFlags, openMode;
    int expected;
  };
  // 0x10 brings O_CREAT and a low digit of 2 O_TRUNC, so 0x0012 expects both; 0x0010 expects
  // O_EXCL instead of O_TRUNC. Accepted rows that can write also expect O_NONBLOCK.
  const Case cases[] = {
      {0x0001, 0x40, kAlways | O_RDONLY},
      {0x0012, 0x42, kAlways | O_RDWR | O_CREAT | O_TRUNC | O_NONBLOCK},
      {0x0011, 0x41, kAlways | O_WRONLY | O_CREAT | O_NONBLOCK},
      {0x0010, 0x42, kAlways | O_RDWR | O_CREAT | O_EXCL | O_NONBLOCK},
      {0x0002, 0x42, kAlways | O_RDWR | O_TRUNC | O_NONBLOCK},
      {0x0000, 0x40, -1},
      {0x0001, 0x43, -1},
      {0x0003, 0x40, -1},
      {0x0021, 0x40, -1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PosixOpenFlags(c.openFlags, c.openMode), c.expected)
        << std::hex << c.openFlags << " " << c.openMode;
  }
}

}  // namespace
}  // namespace qort
