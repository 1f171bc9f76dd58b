#include "platform/load_base.h"

#include <windows.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "gtest/gtest.h"

namespace qort {
namespace {

// The preferred base that the program's file on disk names, as the linker wrote it.
std::uintptr_t PreferredBaseInTheFile() {
  wchar_t path[MAX_PATH];
  const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
  EXPECT_GT(length, 0u);
  std::ifstream file(path, std::ios::binary);
  const std::string image((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  IMAGE_DOS_HEADER dos;
  EXPECT_GE(image.size(), sizeof dos);
  std::memcpy(&dos, image.data(), sizeof dos);
  IMAGE_NT_HEADERS headers;
  EXPECT_GE(image.size(), dos.e_lfanew + sizeof headers);
  std::memcpy(&headers, image.data() + dos.e_lfanew, sizeof headers);
  return static_cast<std::uintptr_t>(headers.OptionalHeader.ImageBase);
}

// Line positions count from where the image is; reports from where its file says it goes.
TEST(Win32LoadBaseTest, PositionsCountFromTheImageAndReportsFromItsPreferredBase) {
  const auto image = reinterpret_cast<std::uintptr_t>(GetModuleHandleW(nullptr));
  EXPECT_EQ(ProgramLoadBias(), image);
  EXPECT_EQ(ProgramLinkedBase(), PreferredBaseInTheFile());
  EXPECT_NE(ProgramLinkedBase(), 0u);
  EXPECT_GT(ProgramCodeEnd(), image);
}

}  // namespace
}  // namespace qort
