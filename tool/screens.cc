/*
 * Shows the usage reminder, the unknown-option line and the help page on the screen, and writes
 * the help page and the version to standard output. The fixed screens are constant tables of
 * steps, each a colour, an output action and sometimes a text, which ShowMessage plays in order. A
 * colour stays current until a later step sets another, so moving or removing a step can recolour
 * the ones after it. The help table feeds both the screen and the plain text, so one edit changes
 * both. Only the unknown-option line is put together at run time, and it relies on the usage table
 * to finish it.
 */
#include "tool/screens.h"

#include "platform/line_end.h"
#include "platform/shell_commands.h"
#include "services/short_text.h"
#include "tool/message.h"

namespace qort {
namespace {

using colour::kLightBlue;
using colour::kLightCyan;
using colour::kLightGreen;
using colour::kLightGrey;
using colour::kLightRed;
using colour::kUnchanged;
using colour::kWhite;
using colour::kYellow;

// Below whatever is on the screen, starting with a line end at the cursor.
constexpr MessageStep kUsageSteps[] = {
    {kUnchanged, StepOutput::kBlankLine},
    {kLightRed, StepOutput::kWriteLine,
     "QORT: You need to specify a filename when you call the program."},
    {kUnchanged, StepOutput::kBlankLine},
    {kWhite, StepOutput::kWrite, "Example: "},
    {kLightCyan, StepOutput::kWriteLine, kExampleCommand},
    {kUnchanged, StepOutput::kBlankLine},
    {kWhite, StepOutput::kWrite, "If you want the online help, type: "},
    {kLightCyan, StepOutput::kWriteLine, kHelpCommand},
    {kLightGrey, StepOutput::kNothing},
};

// On a cleared screen: the clear comes before any colour, so it blanks the window in the
// attribute the console started with.
constexpr MessageStep kHelpSteps[] = {
    {kUnchanged, StepOutput::kClear},
    {kLightBlue, StepOutput::kWrite, "QORT/2 "},
    {kYellow, StepOutput::kWriteLine, "- v1.0 - Copyright (c) the QORT developers"},
    {kWhite, StepOutput::kBlankLine},
    {kUnchanged, StepOutput::kWriteLine,
     "This program creates a semaphore file with the name of your choice."},
    {kUnchanged, StepOutput::kBlankLine},
    {kLightGrey, StepOutput::kWrite, "Example: "},
    {kLightCyan, StepOutput::kWriteLine, kExampleCommand},
    {kUnchanged, StepOutput::kBlankLine},
    {kLightGrey, StepOutput::kWriteLine,
     "The filename may be of any length, so if you're using this with a system that"},
    {kUnchanged, StepOutput::kWriteLine,
     "requires 8.3 filenames, it's up to you to make sure that the filename is of"},
    {kUnchanged, StepOutput::kWriteLine,
     "the correct length.  If the file exists already, QORT will erase it and"},
    {kUnchanged, StepOutput::kWriteLine,
     "recreate it with a new timestamp.  QORT can be used nicely within a batch"},
    {kUnchanged, StepOutput::kWriteLine, "file or called by a program externally."},
    {kUnchanged, StepOutput::kBlankLine},
    {kUnchanged, StepOutput::kWriteLine,
     "QORT was created for use with a Fidonet front end mailer that requires a"},
    {kUnchanged, StepOutput::kWriteLine,
     "semaphore file to cause the mailer to rescan its outbound directory."},
    {kUnchanged, StepOutput::kBlankLine},
    {kUnchanged, StepOutput::kWrite, "This program is available for "},
    {kLightBlue, StepOutput::kWrite, "OS/2 "},
    {kLightGrey, StepOutput::kWrite, "and "},
    {kLightGreen, StepOutput::kWrite, "Win32 "},
    {kLightGrey, StepOutput::kWriteLine, "systems at"},
    {kYellow, StepOutput::kWrite, "https://qort.example.org/ "},
    {kLightGrey, StepOutput::kWrite, "(click on the "},
    {kYellow, StepOutput::kWrite, "'Downloads'"},
    {kLightGrey, StepOutput::kWriteLine, " link) or you can"},
    {kUnchanged, StepOutput::kWrite, "get it from "},
    {kYellow, StepOutput::kWrite, "Fidonet 9:999/999 "},
    {kLightGrey, StepOutput::kWrite, "or "},
    {kYellow, StepOutput::kWrite, "Examplenet 99:99/99"},
    {kLightGrey, StepOutput::kWriteCharacterAndLineEnd, "."},
    {kUnchanged, StepOutput::kBlankLine},
    {kUnchanged, StepOutput::kWriteLine,
     "QORT is free to use and free to share: copy it and pass it on as you like."},
    {kUnchanged, StepOutput::kWriteLine,
     "It comes with no warranty of any kind; you use it entirely at your own risk."},
    {kUnchanged, StepOutput::kWriteLine,
     "Questions and suggestions are welcome.  Write to the QORT developers at"},
    {kYellow, StepOutput::kWrite, "qort@example.org "},
    {kLightGrey, StepOutput::kWriteLine, "for more information."},
};

// The unknown option's advice: " (as a file name: qort -- NAME or qort ./NAME)".
constexpr std::string_view kAdviceStart = " (as a file name: ";
// The spaces on both sides keep the option that ends the first command apart from the start of the
// second.
constexpr std::string_view kAdviceOr = " or ";
constexpr std::string_view kAdviceEnd = ")";
// An option is an argument 1 as dispatch holds it, a short text, named twice in the advice.
using AdviceText = BoundedText<kAdviceStart.size() + kShellCommands.nameAfterEndOfOptions.size() +
                               kAdviceOr.size() + kShellCommands.nameInThisDirectory.size() +
                               kAdviceEnd.size() + 2 * kShortTextCapacity>;

}  // namespace

// The table's last step writes nothing and only sets light grey, so the console is not left in the
// light cyan of the help command. ShowUnknownOption depends on this too.
void ShowUsage() {
  ShowMessage(kUsageSteps, IoCheck::kNone);
}

// Precondition: `option` is no longer than kShortTextCapacity, because AdviceText has room for
// exactly two copies of that length besides the fixed pieces.
void ShowUnknownOption(std::string_view option) {
  AdviceText advice;
  advice.Append(kAdviceStart);
  advice.Append(kShellCommands.nameAfterEndOfOptions);
  // Nothing is put between the prefix and the option, so the prefix must bring its own trailing
  // space. With the prefixes of the example above, "-x" gives "qort -- -x" here and "qort ./-x"
  // below.
  advice.Append(option);
  advice.Append(kAdviceOr);
  advice.Append(kShellCommands.nameInThisDirectory);
  advice.Append(option);
  advice.Append(kAdviceEnd);
  // Below whatever is on the screen, as the usage reminder, whose first line end ends this
  // line: the two headlines stand together.
  const MessageStep steps[] = {
      {kUnchanged, StepOutput::kBlankLine},
      {kLightRed, StepOutput::kWrite, "QORT: Unknown option "},
      {kWhite, StepOutput::kWriteData, option},
      {kLightCyan, StepOutput::kWriteData, advice.View()},
  };
  // The steps refer to the text in `advice`, which therefore has to outlive this call. The two
  // pieces that contain the option go out as kWriteData, the fixed words as kWrite.
  ShowMessage(steps, IoCheck::kNone);
  // Has to come second: it supplies the missing line end, and its last step sets light grey again
  // after the light cyan of the advice.
  ShowUsage();
}

// Needs no closing colour step as the usage table does, since the last line of the page is already
// written in light grey.
void ShowHelp() {
  ShowMessage(kHelpSteps, IoCheck::kNone);
}

void WriteHelpText() {
  PlainText text;
  AppendPlainText(kHelpSteps, text);
  WriteToStandardOutput(text.View());
}

// The version comes from the QORT_VERSION macro, while the heading of the help page has its number
// as a literal in kHelpSteps; changing one leaves the other as it was.
void WriteVersionText() {
  PlainText text;
  text.Append("qort ");
  text.Append(QORT_VERSION);
  text.Append(kTextLineEnd);
  WriteToStandardOutput(text.View());
}

}  // namespace qort
