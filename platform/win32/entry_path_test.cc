#include "platform/win32/entry_path.h"

#include <gtest/gtest.h>

namespace qort {
namespace {

// Final paths as the system gives them, against what a link at the name could make the
// handle reach instead.
TEST(EntryPathTest, OnlyTheNamesOwnEntryIsItsEntry) {
  struct Case {
    const wchar_t* reached;
    const wchar_t* directory;
    const wchar_t* entry;
    bool own;
  };
  const Case cases[] = {
      {LR"(\\?\C:\spool\flag)", LR"(\\?\C:\spool)", L"flag", true},
      {LR"(\\?\C:\flag)", LR"(\\?\C:\)", L"flag", true},  // a root keeps its separator
      {LR"(\\?\UNC\host\share\flag)", LR"(\\?\UNC\host\share)", L"flag", true},
      // A link's target: elsewhere, in another directory of the same start, beside it.
      {LR"(\\?\Z:\etc\passwd)", LR"(\\?\Z:\var\spool)", L"flag", false},
      {LR"(\\?\C:\spool\sub\flag)", LR"(\\?\C:\spool)", L"flag", false},
      {LR"(\\?\C:\spoolx\flag)", LR"(\\?\C:\spool)", L"flag", false},
      {LR"(\\?\C:\spoolxflag)", LR"(\\?\C:\spool)", L"flag", false},
      {LR"(\\?\C:\spool)", LR"(\\?\C:\spool)", L"flag", false},  // the directory itself
      {LR"(\\?\C:\spool\flag.old)", LR"(\\?\C:\spool)", L"flag", false},
      {LR"(\\?\C:\spool\fla)", LR"(\\?\C:\spool)", L"flag", false},
      // A link "flag" that leads to "FLAG" beside it, which a case-blind look takes for it.
      {LR"(\\?\C:\spool\FLAG)", LR"(\\?\C:\spool)", L"flag", false},
      {LR"(\\?\c:\spool\flag)", LR"(\\?\C:\spool)", L"flag", false},
      // A form that is not the final one, a missing part.
      {LR"(C:\spool\flag)", LR"(\\?\C:\spool)", L"flag", false},
      {LR"(\\?\C:\spool\flag)", LR"(\\?\C:\spool)", L"", false},
      {LR"(\flag)", L"", L"flag", false},
      {L"", LR"(\\?\C:\spool)", L"flag", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ReachesItsOwnEntry(c.reached, c.directory, c.entry), c.own)
        << testing::PrintToString(std::wstring(c.reached));
  }
}

}  // namespace
}  // namespace qort
