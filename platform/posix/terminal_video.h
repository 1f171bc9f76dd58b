// The screen on a terminal. Each byte shows as the UTF-8 form of its code page 437 glyph
// (valid UTF-8 of printable characters as those characters), attributes become
// colour sequences (every run states its whole attribute), and the output of one screen
// update leaves in one write(2) when the cursor is set at its end; each update ends in the
// terminal's default colours.
//
// The terminal is not asked where its cursor is unless an update's cells depend on it (text
// that starts at the cursor, not after a carriage return or a clear), and then only when the
// terminal can answer at once (see TerminalConnection::QueryCursor). Otherwise the cursor's
// row is taken as the bottom one and everything is placed relative to the terminal's own
// cursor, which gives the same cells for every update that starts a line: a line feed on a
// row above the bottom moves down where the console scrolls, and nothing else differs.
// After a clear the whole screen is known again. Without a terminal every call fails and
// nothing is shown.
#ifndef QORT_PLATFORM_POSIX_TERMINAL_VIDEO_H_
#define QORT_PLATFORM_POSIX_TERMINAL_VIDEO_H_

#include <cstddef>
#include <string_view>

#include "platform/posix/terminal_device.h"
#include "platform/viocalls.h"

namespace qort {

class TerminalVideo final : public VideoSubsystem {
 public:
  explicit TerminalVideo(TerminalConnection& terminal) : terminal_(terminal) {}

  QORT_VIDEO_OVERRIDES
  void BeginUpdate(UpdateStart start) override;
  // A printable UTF-8 character as itself, in the cells the terminal gives it.
  CellMeasure MeasureCharacter(std::string_view text) override {
    return MeasureTextCharacter(text);
  }

  // The end of the program: when anything was shown, the terminal gets its default colours
  // and, with its cursor inside a line, a line end, so that what follows (the shell's
  // prompt) starts a line of its own. Output of an update that never ended is dropped, and
  // the colours and column it would have left are taken as unknown. Async-signal-safe.
  void EndOfProgram();

  // From now on no colour sequence is sent: the terminal keeps its own colours.
  void LeaveOutColours() { colours_ = false; }

 private:
  // Room for a screen update of a write statement of several records, every byte a run, a
  // glyph of three bytes or a scroll; anything longer leaves in more than one write.
  static constexpr std::size_t kOutputCapacity = 16384;

  bool Available() { return terminal_.Present(); }
  void MeasureScreen();
  // A sequence never splits across two writes.
  void Append(std::string_view bytes);
  void AppendCursorMove(std::uint16_t row, std::uint16_t column);
  void AppendAttribute(std::uint8_t attribute);
  void AppendDefaultColours();
  // Outside an update each call's output leaves at once, with the terminal's cursor put
  // back where it was.
  void BeginCall();
  void EndCall();
  void Flush();

  TerminalConnection& terminal_;
  bool colours_ = true;
  bool measured_ = false;
  std::uint16_t columns_ = 80;
  std::uint16_t rows_ = 24;
  std::uint16_t terminalRows_ = 24;  // rows_ before the limit of the console's coordinates
  bool inUpdate_ = false;
  UpdateStart updateStart_ = UpdateStart::kAtCursor;
  // The console's cursor, once known.
  bool cursorKnown_ = false;
  std::uint16_t cursorRow_ = 0;
  std::uint16_t cursorColumn_ = 0;
  // False while the rows are counted from where the terminal's cursor was at the start (taken
  // as the bottom row): moves up and down are then relative to the terminal's own cursor.
  bool rowsAbsolute_ = false;
  // What the terminal has in force after the bytes sent and buffered so far, when known: the
  // attribute last stated and where its own cursor stands, in the console's rows. A sequence
  // that would state either again is left out; anything whose effect is not certain forgets
  // it. After a glyph in the last column the terminal waits to wrap: the row is known, the
  // column is not.
  struct TerminalState {
    bool attributeKnown = false;
    std::uint8_t attribute = 0;
    bool rowKnown = false;
    bool columnKnown = false;
    std::uint16_t row = 0;
    std::uint16_t column = 0;
  };
  TerminalState inForce_;
  TerminalState saved_;  // as it was at the last save of the terminal's cursor
  bool shown_ = false;   // bytes have reached the terminal
  char output_[kOutputCapacity];
  std::size_t outputLength_ = 0;
};

}  // namespace qort

#endif  // QORT_PLATFORM_POSIX_TERMINAL_VIDEO_H_
