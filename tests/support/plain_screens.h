// What the screens and reports are as plain text (standard error not a terminal): for the
// end-to-end tests and for the program's own run on each processor.
#ifndef QORT_TESTS_SUPPORT_PLAIN_SCREENS_H_
#define QORT_TESTS_SUPPORT_PLAIN_SCREENS_H_

#include <string>
#include <vector>

#include "tests/support/expected_screens.h"

namespace qort::e2e {

// The rows as plain text: each row's stretches, then a line end.
inline std::string PlainText(const std::vector<expected::Row>& rows) {
  std::string text;
  for (const expected::Row& row : rows) {
    for (const expected::Stretch& stretch : row) text += stretch.text;
    text += "\n";
  }
  return text;
}

// The reports as plain text: each line of text once, no empty line. `cause` is the system's
// words for the number as the report shows them: a blank and the words in parentheses.
inline std::string PlainNumberLine(int number, const std::string& cause) {
  return "The error reported was: " + std::to_string(number) + cause + ".\n";
}
inline std::string PlainCreateReport(const std::string& name, int number,
                                     const std::string& cause) {
  return "QORT: There was an error trying to create " + name + "!\n" +
         PlainNumberLine(number, cause);
}
inline std::string PlainEraseReport(const std::string& name, int number, const std::string& cause) {
  return "QORT: There was an error trying to erase " + name +
         "!\nPlease make sure it is not write-protected by another program.\n" +
         PlainNumberLine(number, cause);
}

// The usage reminder as plain text: its lines of text.
inline std::string PlainUsage(const ShellCommands& commands = kShellCommands) {
  std::string text;
  for (const expected::Row& row : expected::UsageRows(commands)) {
    if (row.empty()) continue;
    for (const expected::Stretch& stretch : row) text += stretch.text;
    text += "\n";
  }
  return text;
}

}  // namespace qort::e2e

#endif  // QORT_TESTS_SUPPORT_PLAIN_SCREENS_H_
