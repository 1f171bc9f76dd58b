#include "tool/refresh.h"

#include <string_view>

#include "lifecycle/termination.h"
#include "platform/decimal.h"
#include "platform/doscalls.h"
#include "platform/error_meaning.h"
#include "platform/error_numbers.h"
#include "services/file_search.h"
#include "tool/dispatch.h"
#include "tool/message.h"

namespace qort {

FileVariable SemaphoreFile;
std::int32_t ErrorNumber = 0;

namespace {

// The system's words for a number, as the reports show them behind it: " (words)".
using CauseText = BoundedText<kErrorWordsCapacity + 3>;

CauseText CauseOf(std::int32_t number) {
  ErrorWords words;
  DescribeErrorNumber(number, words);
  CauseText cause;
  if (words.Empty()) return cause;
  cause.Append(" (");
  cause.Append(words.View());
  cause.Append(")");
  return cause;
}

// The last line of both reports: the number in white, the system's words for it in light
// cyan, the full stop in light red, and no line end.
struct NumberLine {
  explicit NumberLine(std::int32_t number)
      : digits(IntegerToText(number)), cause(CauseOf(number)) {}
  ShortText digits;
  CauseText cause;
};

// Both reports: what could not be done to the name, a line of advice (none when empty), and
// the number line.
void WriteReport(std::string_view attempt, std::string_view advice, std::int32_t number) {
  const NumberLine line(number);
  // No advice: a step that sets no colour and writes nothing.
  const MessageStep adviceStep =
      advice.empty() ? MessageStep{colour::kUnchanged, StepOutput::kNothing}
                     : MessageStep{colour::kLightCyan, StepOutput::kWriteLine, advice};
  const MessageStep steps[] = {
      {colour::kUnchanged, StepOutput::kBlankLine},
      {colour::kLightRed, StepOutput::kWrite, attempt},
      {colour::kWhite, StepOutput::kWriteData, EchoedSemaphoreName()},
      {colour::kLightRed, StepOutput::kWriteCharacterAndLineEnd, "!"},
      {colour::kUnchanged, StepOutput::kBlankLine},
      adviceStep,
      {colour::kLightCyan, StepOutput::kWrite, "The error reported was: "},
      {colour::kWhite, StepOutput::kWrite, line.digits.View()},
      {colour::kLightCyan, StepOutput::kWriteData, line.cause.View()},
      {colour::kLightRed, StepOutput::kWriteCharacter, "."},
      {colour::kLightGrey, StepOutput::kNothing},
  };
  ShowMessage(steps, IoCheck::kAfterEachWrite);
}

void WriteEraseReport(std::int32_t number) {
  WriteReport("QORT: There was an error trying to erase ",
              "Please make sure it is not write-protected by another program.", number);
}

void WriteCreateReport() {
  WriteReport("QORT: There was an error trying to create ", {}, ErrorNumber);
}

}  // namespace

ShortText IntegerToText(std::int32_t value) {
  char digits[kMostDecimalCharacters];
  return ShortText(std::string_view(digits, FormatDecimal(value, digits)));
}

void RefuseSemaphore(std::int32_t errorNumber) {
  ErrorNumber = errorNumber;
  WriteCreateReport();
  EndProgram(kExitRefreshFailed);
}

void RefreshSemaphore() {
  // A shortened name would refresh the wrong file: refused with the system's own number for
  // a name too long.
  if (SemaphoreName.WasCut()) RefuseSemaphore(static_cast<std::int32_t>(kErrorNameTooLong));
  // The record keeps the name NUL-terminated, as the existence test takes it.
  BindFileName(SemaphoreFile, SemaphoreName.View());
  // A name that cannot even be looked at is not touched: the create would fail the same way,
  // or worse, find something the look could not see.
  bool exists = false;
  if (const ApiRet failed = LookForExistingFile(SemaphoreFile.FileName, &exists)) {
    RefuseSemaphore(static_cast<std::int32_t>(failed));
  }
  // An interruption between the delete and the create would leave no flag at all. So signals
  // wait from just before the delete until the flag exists or its failure has been reported,
  // and then act as they would have. Before this point a signal ends the program with the
  // flag untouched.
  std::uint32_t nesting = 0;
  DosEnterMustComplete(&nesting);
  if (exists) {
    EraseFile(SemaphoreFile);
    const std::uint32_t erased = static_cast<std::uint32_t>(TakeIoResult());
    // A file that a consumer took away since the existence test is gone as the delete would
    // have left it. A name the delete will not touch is the create's to refuse: it meets
    // the same thing there, and its report says so.
    if (erased != 0 && erased != kErrorFileNotFound && erased != kErrorFileExists) {
      WriteEraseReport(static_cast<std::int32_t>(erased));
      DosExitMustComplete(&nesting);
      EndProgram(kExitRefreshFailed);
    }
  }
  OpenFileForOutput(SemaphoreFile);
  ErrorNumber = TakeIoResult();
  if (ErrorNumber != 0) {
    WriteCreateReport();  // never opened, so nothing to close
    DosExitMustComplete(&nesting);
    EndProgram(kExitRefreshFailed);
  }
  DosExitMustComplete(&nesting);
  CloseFile(SemaphoreFile);
  CheckIoResult();
}

}  // namespace qort
