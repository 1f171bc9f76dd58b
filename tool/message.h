// The tool's messages: each is a list of steps on StandardOutput, every step a colour to set
// (or none) and one output. The reports and the screens are tables of such steps.
#ifndef QORT_TOOL_MESSAGE_H_
#define QORT_TOOL_MESSAGE_H_

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "platform/bounded_text.h"
#include "platform/text_attribute.h"

namespace qort {

namespace colour {
// Not a colour of the palette: the step keeps the colour as it is.
inline constexpr std::uint8_t kUnchanged = 0xFF;
}  // namespace colour

enum class StepOutput : std::uint8_t {
  kNothing,                   // the colour alone
  kClear,                     // the window blanked in the current attribute, cursor home
  kWrite,                     // the text; the cursor stays behind it on the same line
  kWriteData,                 // the text as data: every byte shows, a control as its glyph
  kWriteLine,                 // the text, then a line end
  kWriteCharacter,            // the text's one character
  kWriteCharacterAndLineEnd,  // the text's one character, then a line end
  kBlankLine,                 // a line end alone
};

struct MessageStep {
  std::uint8_t colour;  // set right before the output, unless colour::kUnchanged
  StepOutput output;
  std::string_view text = {};
};

enum class IoCheck : std::uint8_t {
  kNone,            // the screens: nothing is checked
  kAfterEachWrite,  // the reports: every write statement is followed by the I/O check
};

// A line end alone on StandardOutput, with no colour change and no I/O check.
void WriteBlankLine();

// Carries out the steps in order, each write as one write statement with field width 0.
void ShowMessage(std::span<const MessageStep> steps, IoCheck check);

// Room for the plain text of a message; the help page's takes about 1.1 KB.
inline constexpr std::size_t kPlainTextCapacity = 4096;
using PlainText = BoundedText<kPlainTextCapacity>;

// The steps as plain text, as a script reads them: the texts, and each line end as the
// system's text files end a line; colours and a clear leave nothing.
void AppendPlainText(std::span<const MessageStep> steps, PlainText& text);

// Writes `text` to standard output. A reader that went away (`qort --help | head -1`) had
// what it wanted: the program ends quietly with exit code 0. Any other failure (a full disk)
// ends it through the I/O check, with exit code 1.
void WriteToStandardOutput(std::string_view text);

}  // namespace qort

#endif  // QORT_TOOL_MESSAGE_H_
