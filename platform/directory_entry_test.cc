/*
 * Checks the packed stamps bit by bit, then the name, size and attributes of filled entries, using
 * paths in both POSIX and Windows style.
 */
#include "platform/directory_entry.h"

#include <gtest/gtest.h>

namespace qort {
namespace {

TEST(PackCivilTimeTest, PacksWithinTheLayoutsRangeAndClampsOutsideIt) {
  struct Case {
    CivilTime civil;
    std::uint16_t date, time;
  };
  // Expected values are spelled out as shifted fields: 2026 is 46 years after 1980, and second 59
  // is stored as 29. 0x0021 is day 1 of month 1 in year 0, which both earlier dates are clamped
  // to.
  const Case cases[] = {
      {{1980, 1, 1, 0, 0, 0}, 0x0021, 0x0000},
      {{2026, 12, 23, 21, 27, 59}, (46 << 9) | (12 << 5) | 23, (21 << 11) | (27 << 5) | 29},
      {{2107, 12, 31, 23, 59, 59}, (127 << 9) | (12 << 5) | 31, (23 << 11) | (59 << 5) | 29},
      {{1979, 12, 31, 23, 59, 59}, 0x0021, 0x0000},
      {{1601, 1, 1, 0, 0, 0}, 0x0021, 0x0000},
      {{2108, 1, 1, 0, 0, 0}, (127 << 9) | (12 << 5) | 31, (23 << 11) | (59 << 5) | 29},
  };
  for (const Case& c : cases) {
    FDate date;
    FTime time;
    PackCivilTime(c.civil, &date, &time);
    EXPECT_EQ(date.packed, c.date) << c.civil.year;
    EXPECT_EQ(time.packed, c.time) << c.civil.year;
  }
}

TEST(FillDirectoryEntryTest, NamesTheLastComponentAndKeepsTheRest) {
  struct Case {
    const char* path;
    const char* separators;
    const char* name;
  };
  // What splits a path depends only on the separators passed: the colon cuts "C:flag", while
  // "a\\b" stays whole when only "/" is given.
  const Case cases[] = {
      {"/var/spool/RESCAN.NOW", "/", "RESCAN.NOW"},
      {"RESCAN.NOW", "/", "RESCAN.NOW"},
      {"dir/", "/", "dir/"},
      {"C:\\fido\\out/flag", "\\/:", "flag"},
      {"C:flag", "\\/:", "flag"},
      {"a\\b", "/", "a\\b"},
  };
  for (const Case& c : cases) {
    FileFindBuf3 entry;
    FillDirectoryEntry(c.path, c.separators, FILE_READONLY, 5, {2000, 2, 29, 12, 30, 10}, &entry);
    EXPECT_STREQ(entry.achName, c.name) << c.path;
    EXPECT_EQ(entry.cchName, std::char_traits<char>::length(c.name)) << c.path;
  }
  FileFindBuf3 entry;
  // The size needs 33 bits; plain truncation would give 0x23456789 instead of the largest value.
  FillDirectoryEntry("big", "/", FILE_ARCHIVED, 0x123456789, {2000, 2, 29, 12, 30, 10}, &entry);
  EXPECT_EQ(entry.cbFile, 0xFFFFFFFFu);
  EXPECT_EQ(entry.attrFile, FILE_ARCHIVED);
  EXPECT_EQ(entry.fdateLastWrite.packed, (20 << 9) | (2 << 5) | 29);
  EXPECT_EQ(entry.ftimeLastWrite.packed, (12 << 11) | (30 << 5) | 5);
  EXPECT_EQ(entry.fdateCreation.packed, entry.fdateLastWrite.packed);
  EXPECT_EQ(entry.ftimeLastAccess.packed, entry.ftimeLastWrite.packed);
}

}  // namespace
}  // namespace qort
