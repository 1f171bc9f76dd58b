#include "tool/screens.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/expected_screens.h"
#include "tests/support/tool_test_fixture.h"

namespace qort {
namespace {

constexpr std::uint8_t kBlueBackground = 0x10;
constexpr std::uint8_t kGreyOnBlue = kBlueBackground | 0x07;

class ScreensTest : public ToolTestFixture {
 protected:
  explicit ScreensTest(std::uint8_t startAttribute = kLightGrey)
      : ToolTestFixture(startAttribute) {}

  // Text on every row above `rows`, as a shell leaves it.
  void FillRows(int rows, std::uint8_t attribute) {
    for (int row = 0; row < rows; ++row) {
      for (int column = 0; column < kColumns; ++column) {
        screen_.SetCell(row, column, static_cast<std::uint8_t>('a' + row % 26), attribute);
      }
    }
  }
  void ExpectFilledRow(int row, int originalRow, std::uint8_t attribute) {
    Place at{row, 0};
    ExpectText(at, std::string(kColumns, static_cast<char>('a' + originalRow % 26)), attribute);
  }

  // Expects the rows from `firstRow` on: each stretch in its colour over `background`, the
  // rest of each row blank in the fill attribute that `fill` gives for that row.
  template <typename Fill>
  void ExpectRows(int firstRow, const std::vector<expected::Row>& rows, std::uint8_t background,
                  Fill fill) {
    for (std::size_t i = 0; i < rows.size(); ++i) {
      const int row = firstRow + static_cast<int>(i);
      SCOPED_TRACE("row " + std::to_string(row));
      Place at{row, 0};
      for (const expected::Stretch& stretch : rows[i]) {
        ExpectText(at, stretch.text, static_cast<std::uint8_t>(background | stretch.colour));
      }
      ExpectRestOfRowBlank(at, fill(row));
    }
  }

  // No file is looked at, and nothing reaches the standard handles.
  void ExpectNoFileCalls() {
    for (const std::string& call : system_.Calls()) ADD_FAILURE() << call;
  }
};

TEST_F(ScreensTest, UsageGoesBelowWhatIsOnTheScreen) {
  FillRows(5, kLightGrey);
  StartConsoleAt({5, 0});
  EXPECT_EQ(Run(ShowUsage), kReturned);
  for (int row = 0; row < 5; ++row) ExpectFilledRow(row, row, kLightGrey);
  const std::vector<expected::Row> rows = expected::UsageRows();
  ExpectRows(5, {{}}, 0, [](int) { return kLightGrey; });  // the line end at the cursor
  ExpectRows(6, rows, 0, [](int) { return kLightGrey; });
  ExpectCursorAt({6 + static_cast<int>(rows.size()), 0});
  EXPECT_EQ(CurrentAttribute, kLightGrey);
  ExpectNoFileCalls();
}

class ScreensOnBlueTest : public ScreensTest {
 protected:
  ScreensOnBlueTest() : ScreensTest(kGreyOnBlue) {}
};

// At the bottom row every line end scrolls, and each row scrolled in is blank in the
// attribute current at its line end; the first one comes before any colour is set.
TEST_F(ScreensOnBlueTest, UsageOnTheBottomRowScrollsKeepingTheBackground) {
  FillRows(kRows, kGreyOnBlue);
  StartConsoleAt({kRows - 1, 0});
  EXPECT_EQ(Run(ShowUsage), kReturned);
  const std::vector<expected::Row> rows = expected::UsageRows();
  const int lineEnds = 1 + static_cast<int>(rows.size());
  for (int row = 0; row < kRows - lineEnds; ++row)
    ExpectFilledRow(row, row + lineEnds, kGreyOnBlue);
  // The row the cursor was on moved up with the rest.
  const int firstRow = kRows - lineEnds;
  const std::uint8_t fills[] = {kGreyOnBlue, 0x1C, 0x1C, 0x1B, 0x1B, 0x1B};
  ExpectRows(firstRow, rows, kBlueBackground, [&](int row) { return fills[row - firstRow]; });
  Place cursorRow{kRows - 1, 0};
  ExpectRestOfRowBlank(cursorRow, fills[lineEnds - 1]);
  ExpectCursorAt({kRows - 1, 0});
  EXPECT_EQ(CurrentAttribute, kGreyOnBlue);
  ExpectNoFileCalls();
}

TEST_F(ScreensOnBlueTest, HelpClearsTheScreenInTheStartingAttribute) {
  // Whatever was there before goes; the cell under the cursor gives the starting attribute.
  FillRows(kRows, 0x4E);
  screen_.SetCell(12, 40, ' ', kGreyOnBlue);
  StartConsoleAt({12, 40});
  EXPECT_EQ(Run(ShowHelp), kReturned);
  const std::vector<expected::Row> rows = expected::HelpRows();
  ExpectRows(0, rows, kBlueBackground, [](int) { return kGreyOnBlue; });
  for (int row = static_cast<int>(rows.size()); row < kRows; ++row) {
    Place at{row, 0};
    ExpectRestOfRowBlank(at, kGreyOnBlue);
  }
  ExpectCursorAt({static_cast<int>(rows.size()), 0});
  EXPECT_EQ(CurrentAttribute, kGreyOnBlue);
  ExpectNoFileCalls();
}

}  // namespace
}  // namespace qort
