#include "platform/error_meaning.h"

#include <gtest/gtest.h>

#include <string>

#if defined(_WIN32)
#include <windows.h>
#else
#include <errno.h>
#endif

namespace qort {
namespace {

std::string WordsFor(std::int32_t number) {
  ErrorWords words;
  DescribeErrorNumber(number, words);
  return std::string(words.View());
}

#if defined(_WIN32)
// The system's message in the user's language (under wine its own words): not checked word
// for word, only that it is one line of words without the message's full stop.
TEST(ErrorWordsTest, TheSystemsMessageAsOneLineWithoutItsFullStop) {
  for (DWORD number : {ERROR_FILE_NOT_FOUND, ERROR_PATH_NOT_FOUND, ERROR_ACCESS_DENIED,
                       ERROR_INVALID_NAME, ERROR_FILENAME_EXCED_RANGE, ERROR_FILE_EXISTS}) {
    const std::string words = WordsFor(static_cast<std::int32_t>(number));
    EXPECT_FALSE(words.empty()) << number;
    EXPECT_EQ(words.find_first_of("\r\n"), std::string::npos) << number << ": " << words;
    if (words.empty()) continue;
    EXPECT_NE(words.back(), '.') << number << ": " << words;
    EXPECT_NE(words.back(), ' ') << number << ": " << words;
  }
  EXPECT_EQ(WordsFor(0x3FFFFFF0), "") << "a number without a message";
}
#else
// The C library's own English words, as strerror gives them in the C locale, whatever the
// locale of the user.
TEST(ErrorWordsTest, TheCLibrarysEnglishWords) {
  struct Case {
    std::int32_t number;
    const char* words;
  };
  const Case cases[] = {
      {ENOENT, "No such file or directory"},
      {EACCES, "Permission denied"},
      {EISDIR, "Is a directory"},
      {EEXIST, "File exists"},
      {ENAMETOOLONG, "File name too long"},
      {ENOSPC, "No space left on device"},
  };
  for (const Case& c : cases) EXPECT_EQ(WordsFor(c.number), c.words) << c.number;
  EXPECT_EQ(WordsFor(100000), "") << "a number without words";
  EXPECT_EQ(WordsFor(-1), "");
}
#endif

}  // namespace
}  // namespace qort
