#include "platform/win32/console_video.h"

#include <windows.h>

#include "gtest/gtest.h"

namespace qort {
namespace {

// The desktop window of the OS/2 call: <windows.h> has a macro of the name.
constexpr HWnd kDesktopWindow = 1;

// The alarm binds USER32 when it first sounds: a run that never sounds it never loads the
// library, whose loading made every start of qort.exe half as slow again.
TEST(Win32ConsoleVideoTest, TheAlarmLoadsUser32OnlyWhenItSounds) {
  ASSERT_EQ(GetModuleHandleW(L"user32.dll"), nullptr) << "loaded before any alarm";
  ConsoleVideo video;
  EXPECT_TRUE(video.WinAlarm(kDesktopWindow, WA_ERROR));
  EXPECT_NE(GetModuleHandleW(L"user32.dll"), nullptr);
  EXPECT_TRUE(video.WinAlarm(kDesktopWindow, WA_ERROR)) << "bound once, for every alarm";
}

}  // namespace
}  // namespace qort
