#include "tool/message.h"

#include "console/console.h"
#include "services/file_variable.h"

namespace qort {
namespace {

constexpr std::int32_t kNoFieldWidth = 0;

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
      case StepOutput::kWriteLine:
        WriteTextItem(StandardOutput, step.text, kNoFieldWidth);
        EndWriteLine(StandardOutput);
        break;
      case StepOutput::kWriteCharacter:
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

}  // namespace qort
