/*
 * Plays a table of message steps in two ways: ShowMessage turns them into write statements with
 * colours, while AppendPlainText gathers only their texts and line ends in a buffer.
 * WriteToStandardOutput hands a finished text straight to DosWrite, with no step table. Failures
 * go through CheckIoResult, after each write step in ShowMessage if the caller asks for it, and
 * once at the end in WriteToStandardOutput.
 */
#include "tool/message.h"

#include "console/console.h"
#include "lifecycle/termination.h"
#include "platform/error_numbers.h"
#include "platform/line_end.h"
#include "services/file_variable.h"
#include "services/short_text.h"

namespace qort {
namespace {

constexpr std::int32_t kNoFieldWidth = 0;

// One write statement of `text` as data, in items of at most a short text each: a name longer
// than one text holds shows whole.
void WriteData(std::string_view text) {
  DisplayControlsAsGlyphs(true);
  // An empty text writes no item, but the statement is still ended below.
  while (!text.empty()) {
    const std::string_view item = text.substr(0, kShortTextCapacity);
    WriteTextItem(StandardOutput, item, kNoFieldWidth);
    text.remove_prefix(item.size());
  }
  EndWrite(StandardOutput);
  // Switched back once the statement has ended, so that the glyph mode covers this text alone.
  DisplayControlsAsGlyphs(false);
}

}  // namespace

void WriteBlankLine() {
  WriteTextItem(StandardOutput, {}, kNoFieldWidth);
  EndWriteLine(StandardOutput);
}

void ShowMessage(std::span<const MessageStep> steps, IoCheck check) {
  for (const MessageStep& step : steps) {
    if (step.colour != colour::kUnchanged) SetForegroundColour(step.colour);
    switch (step.output) {
      case StepOutput::kNothing:
        // `continue` goes to the next step past the check below the switch; only the cases that
        // `break` reach it.
        continue;
      case StepOutput::kClear:
        ClearWindow();
        continue;
      case StepOutput::kBlankLine:
        WriteBlankLine();  // never checked
        continue;
      case StepOutput::kWrite:
        WriteTextItem(StandardOutput, step.text, kNoFieldWidth);
        EndWrite(StandardOutput);
        break;
      case StepOutput::kWriteData:
        WriteData(step.text);
        break;
      case StepOutput::kWriteLine:
        WriteTextItem(StandardOutput, step.text, kNoFieldWidth);
        EndWriteLine(StandardOutput);
        break;
      case StepOutput::kWriteCharacter:
        // The step's text must not be empty, since front() of an empty view is undefined.
        WriteCharItem(StandardOutput, step.text.front(), kNoFieldWidth);
        EndWrite(StandardOutput);
        break;
      case StepOutput::kWriteCharacterAndLineEnd:
        WriteCharItem(StandardOutput, step.text.front(), kNoFieldWidth);
        EndWriteLine(StandardOutput);
        break;
    }
    if (check == IoCheck::kAfterEachWrite) CheckIoResult();
  }
}

void AppendPlainText(std::span<const MessageStep> steps, PlainText& text) {
  for (const MessageStep& step : steps) {
    switch (step.output) {
      case StepOutput::kNothing:
      case StepOutput::kClear:
        break;
      case StepOutput::kWrite:
      case StepOutput::kWriteData:
        text.Append(step.text);
        break;
      case StepOutput::kWriteLine:
        text.Append(step.text);
        text.Append(kTextLineEnd);
        break;
      case StepOutput::kWriteCharacter:
        text.Append(step.text.front());
        break;
      case StepOutput::kWriteCharacterAndLineEnd:
        text.Append(step.text.front());
        text.Append(kTextLineEnd);
        break;
      case StepOutput::kBlankLine:
        text.Append(kTextLineEnd);
        break;
    }
  }
}

void WriteToStandardOutput(std::string_view text) {
  ApiRet error = NO_ERROR;
  while (!text.empty() && error == NO_ERROR) {
    // A short write is carried on: if 1000 of 1400 bytes go, the next call starts at byte 1000
    // with 400 left.
    std::uint32_t written = 0;
    error = DosWrite(kStandardOutputHandle, text.data(), static_cast<std::uint32_t>(text.size()),
                     &written);
    if (written == 0) break;  // nothing more goes; the rest is lost as it would be anyway
    // Held to the size of the text, as removing more than the view holds is undefined.
    text.remove_prefix(written < text.size() ? written : text.size());
  }
  // Tested before IoResult is set, so that the I/O check never sees a broken pipe.
  if (IsBrokenPipeError(error)) EndProgram(0);
  // Set on success too: the 0 replaces an older result, which the check would otherwise take for
  // this write's.
  IoResult = static_cast<std::int32_t>(error);
  CheckIoResult();
}

}  // namespace qort
