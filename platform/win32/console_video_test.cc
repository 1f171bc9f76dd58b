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

// The console counts cells by the same table as a terminal, but a cell holds one UTF-16 unit
// of its own: a character beyond the Basic Multilingual Plane, or a mark of no cells, shows
// as the glyphs of its bytes.
TEST(Win32ConsoleVideoTest, CharactersTakeTheCellsOfTheSharedTableOrShowAsGlyphs) {
  struct Case {
    const char* what;
    const char* text;
    std::size_t taken;
    std::size_t cells;
  };
  const Case cases[] = {
      {"Latin-1 letter", "\xc3\xa9", 2, 1},        {"wide letter", "\xe6\x97\xa5", 3, 2},
      {"voiced sound mark", "\xe3\x82\x99", 1, 1}, {"combining acute accent", "\xcc\x81", 1, 1},
      {"unassigned U+3097", "\xe3\x82\x97", 1, 1}, {"emoji", "\xf0\x9f\x98\x80", 1, 1},
  };
  ConsoleVideo video;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const CellMeasure measure = video.MeasureCharacter(c.text);
    EXPECT_EQ(measure.taken, c.taken);
    EXPECT_EQ(measure.cells, c.cells);
  }
}

}  // namespace
}  // namespace qort
