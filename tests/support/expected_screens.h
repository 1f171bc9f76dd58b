// For tests: what the usage reminder and the help page look like on the screen, row by row,
// as stretches of text in a colour. Written out independently of the tables that produce
// them, so that a wrong colour, text or line end in a table shows as a difference.
#ifndef QORT_TESTS_SUPPORT_EXPECTED_SCREENS_H_
#define QORT_TESTS_SUPPORT_EXPECTED_SCREENS_H_

#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/shell_commands.h"

namespace qort::expected {

struct Stretch {
  std::uint8_t colour;
  std::string_view text;
};
using Row = std::vector<Stretch>;

inline constexpr std::uint8_t kGrey = 7;
inline constexpr std::uint8_t kBlue = 9;
inline constexpr std::uint8_t kGreen = 10;
inline constexpr std::uint8_t kCyan = 11;
inline constexpr std::uint8_t kRed = 12;
inline constexpr std::uint8_t kYellow = 14;
inline constexpr std::uint8_t kWhite = 15;

// The rows below the cursor's row; the cursor ends at the start of the row after them.
// The screens show the commands of the system the program is built for, or of `commands`.
inline std::vector<Row> UsageRows(const ShellCommands& commands = kShellCommands) {
  return {
      {{kRed, "QORT: You need to specify a filename when you call the program."}},
      {},
      {{kWhite, "Example: "}, {kCyan, commands.example}},
      {},
      {{kWhite, "If you want the online help, type: "}, {kCyan, commands.help}},
  };
}

// The line of an unknown option, where the commands refuse them, right above the usage
// reminder's rows; `option` must outlive the row.
inline Row UnknownOptionRow(std::string_view option,
                            const ShellCommands& commands = kShellCommands) {
  return {{kRed, "QORT: Unknown option "},         {kWhite, option}, {kCyan, " (as a file name: "},
          {kCyan, commands.nameAfterEndOfOptions}, {kCyan, option},  {kCyan, " or "},
          {kCyan, commands.nameInThisDirectory},   {kCyan, option},  {kCyan, ")"}};
}

// From the top row; the cursor ends at the start of the row after them.
inline std::vector<Row> HelpRows(const ShellCommands& commands = kShellCommands) {
  return {
      {{kBlue, "QORT/2 "}, {kYellow, "- v1.0 - Copyright (c) the QORT developers"}},
      {},
      {{kWhite, "This program creates a semaphore file with the name of your choice."}},
      {},
      {{kGrey, "Example: "}, {kCyan, commands.example}},
      {},
      {{kGrey, "The filename may be of any length, so if you're using this with a system that"}},
      {{kGrey, "requires 8.3 filenames, it's up to you to make sure that the filename is of"}},
      {{kGrey, "the correct length.  If the file exists already, QORT will erase it and"}},
      {{kGrey, "recreate it with a new timestamp.  QORT can be used nicely within a batch"}},
      {{kGrey, "file or called by a program externally."}},
      {},
      {{kGrey, "QORT was created for use with a Fidonet front end mailer that requires a"}},
      {{kGrey, "semaphore file to cause the mailer to rescan its outbound directory."}},
      {},
      {{kGrey, "This program is available for "},
       {kBlue, "OS/2 "},
       {kGrey, "and "},
       {kGreen, "Win32 "},
       {kGrey, "systems at"}},
      {{kYellow, "https://qort.example.org/ "},
       {kGrey, "(click on the "},
       {kYellow, "'Downloads'"},
       {kGrey, " link) or you can"}},
      {{kGrey, "get it from "},
       {kYellow, "Fidonet 9:999/999 "},
       {kGrey, "or "},
       {kYellow, "Examplenet 99:99/99"},
       {kGrey, "."}},
      {},
      {{kGrey, "QORT is free to use and free to share: copy it and pass it on as you like."}},
      {{kGrey, "It comes with no warranty of any kind; you use it entirely at your own risk."}},
      {{kGrey, "Questions and suggestions are welcome.  Write to the QORT developers at"}},
      {{kYellow, "qort@example.org "}, {kGrey, "for more information."}},
  };
}

}  // namespace qort::expected

#endif  // QORT_TESTS_SUPPORT_EXPECTED_SCREENS_H_
