#include "platform/win32/wide_text.h"

#include <gtest/gtest.h>

namespace qort {
namespace {

TEST(WideTextTest, NamesGoBothWaysUnchanged) {
  const wchar_t* const names[] = {L"RESCAN.NOW",      L"caf\u00E9.flg", L"\u65E5\u672C.flg",
                                  L"\U0001F600 flag", L"a\"b",          L""};
  for (const wchar_t* name : names) {
    bool exact = false;
    const std::string text = Utf8FromWide(name, &exact);
    EXPECT_TRUE(exact);
    std::wstring back;
    ASSERT_TRUE(WideFromUtf8(text, &back));
    EXPECT_EQ(back, name);
  }
  EXPECT_EQ(Utf8FromWide(L"caf\u00E9"), "caf\xC3\xA9");
}

// A lone surrogate (a name NTFS can hold) has no UTF-8: it becomes a byte that no UTF-8 text
// holds, so the text is no other file's name and goes back to no name at all.
TEST(WideTextTest, ALoneSurrogateMakesNoOtherName) {
  const wchar_t name[] = {L'a', 0xD800, L'b', 0};
  bool exact = true;
  const std::string text = Utf8FromWide(name, &exact);
  EXPECT_FALSE(exact);
  EXPECT_EQ(text,
            "a\xFF"
            "b");
  std::wstring back;
  EXPECT_FALSE(WideFromUtf8(text, &back));
}

}  // namespace
}  // namespace qort
