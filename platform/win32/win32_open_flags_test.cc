#include "platform/win32/win32_open_flags.h"

#include <gtest/gtest.h>
#include <windows.h>

namespace qort {
namespace {

TEST(Win32OpenFlagsTest, MapsTheOpenFlagsAndModes) {
  constexpr DWORD kReadWrite = GENERIC_READ | GENERIC_WRITE;
  constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
  struct Case {
    std::uint32_t openFlags, openMode;
    bool valid;
    Win32OpenArguments expected;
  };
  // A create follows no reparse point at the name. (wine cannot show it: it follows a Unix
  // link to its target whatever the flags say, so only this table keeps the flag.)
  constexpr DWORD kCreateFlags = FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT;
  constexpr DWORD kOpenFlags = FILE_ATTRIBUTE_NORMAL;
  const Case cases[] = {
      // What the file operations pass: open an existing file, create or replace one.
      {0x0001, 0x40, true, {GENERIC_READ, kShareAll, OPEN_EXISTING, kOpenFlags}},
      {0x0012, 0x42, true, {kReadWrite, kShareAll, CREATE_ALWAYS, kCreateFlags}},
      {0x0011, 0x41, true, {GENERIC_WRITE, kShareAll, OPEN_ALWAYS, kCreateFlags}},
      {0x0010, 0x42, true, {kReadWrite, kShareAll, CREATE_NEW, kCreateFlags}},
      {0x0002, 0x42, true, {kReadWrite, kShareAll, TRUNCATE_EXISTING, kOpenFlags}},
      {0x0001, 0x10, true, {GENERIC_READ, 0, OPEN_EXISTING, kOpenFlags}},
      {0x0001, 0x20, true, {GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING, kOpenFlags}},
      {0x0001,
       0x30,
       true,
       {GENERIC_READ, FILE_SHARE_WRITE | FILE_SHARE_DELETE, OPEN_EXISTING, kOpenFlags}},
      // Fail in both cases, an unknown access, action or sharing.
      {0x0000, 0x40, false, {}},
      {0x0001, 0x43, false, {}},
      {0x0003, 0x40, false, {}},
      {0x0021, 0x40, false, {}},
      {0x0001, 0x00, false, {}},
      {0x0001, 0x50, false, {}},
  };
  for (const Case& c : cases) {
    Win32OpenArguments result{};
    ASSERT_EQ(Win32OpenFlags(c.openFlags, c.openMode, &result), c.valid)
        << std::hex << c.openFlags << " " << c.openMode;
    if (!c.valid) continue;
    EXPECT_EQ(result.desiredAccess, c.expected.desiredAccess) << std::hex << c.openFlags;
    EXPECT_EQ(result.shareMode, c.expected.shareMode) << std::hex << c.openMode;
    EXPECT_EQ(result.disposition, c.expected.disposition) << std::hex << c.openFlags;
    EXPECT_EQ(result.flagsAndAttributes, c.expected.flagsAndAttributes) << std::hex << c.openFlags;
  }
}

}  // namespace
}  // namespace qort
