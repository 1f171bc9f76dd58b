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
// holds, so the text is no other file's name and goes back to no name at all. Two high
// surrogates in a row are two lone ones, not a pair: two such bytes.
TEST(WideTextTest, ALoneSurrogateMakesNoOtherName) {
  struct Case {
    std::wstring name;
    std::string text;
  };
  const Case cases[] = {
      {{L'a', 0xD800, L'b'},
       "a\xFF"
       "b"},
      {{L'a', 0xD800, 0xD800, L'b'},
       "a\xFF\xFF"
       "b"},
      {{0xDC00, 0xD800}, "\xFF\xFF"},  // the wrong order
      {{L'a', 0xDBFF}, "a\xFF"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    bool exact = true;
    EXPECT_EQ(Utf8FromWide(c.name.c_str(), &exact), c.text);
    EXPECT_FALSE(exact);
    std::wstring back;
    EXPECT_FALSE(WideFromUtf8(c.text, &back));
  }
}

}  // namespace
}  // namespace qort
