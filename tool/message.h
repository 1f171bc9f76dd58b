// The tool's messages: each is a list of steps on StandardOutput, every step a colour to set
// (or none) and one output. The reports and the screens are tables of such steps.
#ifndef QORT_TOOL_MESSAGE_H_
#define QORT_TOOL_MESSAGE_H_

#include <cstdint>
#include <span>
#include <string_view>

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

}  // namespace qort

#endif  // QORT_TOOL_MESSAGE_H_
