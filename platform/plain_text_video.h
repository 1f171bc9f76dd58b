// A screen for where there is no terminal or console to show one on (standard error to a
// file, a pipe or a journal's socket, a terminal without cursor control). It writes the text
// of what the console puts into the cells, in the order it is shown, as plain lines for a
// log. The characters are those of the screen, with LF for each line end, and no colours,
// cursor movement or control sequences. A control byte in a name goes out as its code page
// 437 glyph, a printable UTF-8 character as it is written, as the terminal shows them.
// Each line of text goes out once. The empty lines that space a message below what a screen
// shows are left out, so that every line of a log is a record of its own. A page (a screen
// that begins with a clear, as the help page does) keeps its empty lines. A line that the
// console wraps at the window's right edge stays one line. The output of one screen update
// leaves in one write when the console sets the cursor at its end. FinishLine ends a line
// left open, so that the output ends with a line end.
#ifndef QORT_PLATFORM_PLAIN_TEXT_VIDEO_H_
#define QORT_PLATFORM_PLAIN_TEXT_VIDEO_H_

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/text_output.h"
#include "platform/viocalls.h"

namespace qort {

class PlainTextVideo final : public VideoSubsystem {
 public:
  // The window the console is given: as wide and as high as its coordinates allow, so that
  // few lines wrap and nothing scrolls.
  static constexpr std::uint16_t kColumns = 256;
  static constexpr std::uint16_t kRows = 256;

  explicit PlainTextVideo(TextOutput& output) : output_(output) {}

  QORT_VIDEO_OVERRIDES
  // The characters the terminal would show.
  CellMeasure MeasureCharacter(std::string_view text) override {
    return MeasureTextCharacter(text);
  }

  // Writes a line end when text was written since the last one. Async-signal-safe: the end
  // of the process runs it, from a signal handler too.
  void FinishLine();

 private:
  static constexpr std::size_t kOutputCapacity = 4096;

  // Brings the text to the cell where text of `firstCells` cells begins: a line end when it
  // moves down (one for each row on a page; a row reached by the console's wrap, before a
  // character too wide for the rest of the row too, is the same line), blanks up to the
  // column.
  void MoveTo(int row, std::uint16_t column, std::size_t firstCells);
  void Append(std::string_view bytes);
  void Flush();

  TextOutput& output_;
  std::uint16_t cursorRow_ = 0;
  std::uint16_t cursorColumn_ = 0;
  // Where the text written so far ends, in screen coordinates: the row moves up as the
  // window scrolls, and down by a wrap as well as by a line end.
  int textRow_ = 0;
  std::uint16_t textColumn_ = 0;
  bool lineOpen_ = false;  // text written since the last line end
  bool page_ = false;      // the screen was cleared: its empty lines stay
  char pending_[kOutputCapacity];
  std::size_t outputLength_ = 0;
};

}  // namespace qort

#endif  // QORT_PLATFORM_PLAIN_TEXT_VIDEO_H_
