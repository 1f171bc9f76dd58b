// What end-to-end tests expect of the cells libvterm shows: stretches of text in their
// colours, blanks, the cursor.
#ifndef QORT_TESTS_E2E_SCREEN_EXPECTATIONS_H_
#define QORT_TESTS_E2E_SCREEN_EXPECTATIONS_H_

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/e2e/vterm_terminal.h"
#include "tests/support/expected_screens.h"
#include "tests/support/plain_screens.h"

namespace qort::e2e {

inline constexpr int kDefaultColour = -1;  // the terminal's own colour, which light grey maps to

// How a terminal shows the console's colours, as the harness reads them back (in the
// console's numbers).
enum class Palette {
  // qort's terminal: the basic colour of each colour, light or dark, without bold; light grey,
  // black and dark grey the terminal's own foreground, and white that foreground in bold.
  kBasic,
  // wine's console, which draws every colour itself: each colour as it is (light grey the
  // terminal's own), in bold or not as it pleases.
  kSixteen,
};

struct ShownColour {
  int foreground;
  bool bold;
};
inline ShownColour TerminalColour(std::uint8_t colour, Palette palette = Palette::kBasic) {
  if (palette == Palette::kSixteen) {
    return {colour == expected::kGrey ? kDefaultColour : colour, false};
  }
  const int hue = colour & 7;
  const bool own = hue == 0 || hue == 7;
  return {own ? kDefaultColour : hue, colour == expected::kWhite};
}

// Expects the stretches from the position on, wrapping at the right edge; gives the position
// behind them.
inline VtermTerminal::Position ExpectFlow(const VtermTerminal& terminal, VtermTerminal::Position at,
                                          const expected::Row& stretches,
                                          Palette palette = Palette::kBasic) {
  for (const expected::Stretch& stretch : stretches) {
    const ShownColour shown = TerminalColour(stretch.colour, palette);
    for (char expectedByte : stretch.text) {
      const VtermTerminal::Cell cell = terminal.CellAt(at.row, at.column);
      EXPECT_EQ(cell.byte, static_cast<unsigned char>(expectedByte))
          << "row " << at.row << " column " << at.column;
      EXPECT_EQ(cell.foreground, shown.foreground)
          << "row " << at.row << " column " << at.column << " in \"" << stretch.text << "\"";
      if (palette == Palette::kBasic) {
        EXPECT_EQ(cell.bold, shown.bold) << "row " << at.row << " column " << at.column;
      }
      EXPECT_EQ(cell.background, kDefaultColour) << "row " << at.row << " column " << at.column;
      EXPECT_FALSE(cell.blink);
      if (++at.column == terminal.Columns()) at = {at.row + 1, 0};
    }
  }
  return at;
}

inline void ExpectBlankFrom(const VtermTerminal& terminal, VtermTerminal::Position at) {
  for (int column = at.column; column < terminal.Columns(); ++column) {
    const VtermTerminal::Cell cell = terminal.CellAt(at.row, column);
    EXPECT_EQ(cell.byte, ' ') << "row " << at.row << " column " << column;
    EXPECT_EQ(cell.background, kDefaultColour) << "row " << at.row << " column " << column;
  }
}

// Expects each row from `firstRow` on to hold its stretches and blanks after them.
inline void ExpectRows(const VtermTerminal& terminal, int firstRow,
                       const std::vector<expected::Row>& rows, Palette palette = Palette::kBasic) {
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const int row = firstRow + static_cast<int>(i);
    ExpectBlankFrom(terminal, ExpectFlow(terminal, {row, 0}, rows[i], palette));
  }
}

inline void ExpectCursor(const VtermTerminal& terminal, VtermTerminal::Position expected) {
  EXPECT_EQ(terminal.Cursor().row, expected.row);
  EXPECT_EQ(terminal.Cursor().column, expected.column);
}

}  // namespace qort::e2e

#endif  // QORT_TESTS_E2E_SCREEN_EXPECTATIONS_H_
