/*
 * Checks the image's exact bytes for a table of lines, then what the argument scanner makes of the
 * same kind of image. The second test passes the image's pieces to a MemoryControlProgram and
 * installs it before asking for arguments.
 */
#include "platform/win32/win32_command_line.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "services/command_line.h"
#include "tests/support/memory_control_program.h"

namespace qort {
namespace {

using namespace std::string_literals;

TEST(Win32CommandLineTest, SplitsOffTheProgramNameFieldAsWindowsDoes) {
  struct Case {
    const char* line;
    std::string image;  // after the program path's NULs
  };
  // An unclosed quote takes the whole line as the name; a closing quote ends the name even with no
  // blank after it, leaving "rt x".
  const Case cases[] = {
      {R"("C:\Program Files\qort.exe" RESCAN.NOW)",
       R"("C:\Program Files\qort.exe")"s + '\0' + " RESCAN.NOW" + '\0'},
      {"qort \t \"my file\"", "qort"s + '\0' + " \t \"my file\"" + '\0'},
      {"qort\tFLAG", "qort"s + '\0' + "\tFLAG" + '\0'},  // a tab ends the name as a blank does
      {"qort", "qort"s + '\0' + '\0'},
      {R"("qort)", R"("qort)"s + '\0' + '\0'},
      {R"("q o"rt x)", R"("q o")"s + '\0' + "rt x" + '\0'},
      {"", ""s + '\0' + '\0'},
  };
  for (const Case& c : cases) {
    // The s suffix keeps the NULs: as a plain C string the literal would end at its first byte.
    EXPECT_EQ(Win32CommandLineImage(R"(C:\qort.exe)", c.line), "\0C:\\qort.exe\0"s + c.image)
        << c.line;
  }
}

// The scanner reads the line as Windows keeps it: quotes by its own rules, with no escape.
TEST(Win32CommandLineTest, TheScannerReadsTheLineAsItStands) {
  struct Case {
    const char* line;
    const char* argument1;
    const char* argument2;
  };
  // In d\"e x the backslash stays and the quote opens a stretch that never closes, so the blank
  // joins argument 1.
  const Case cases[] = {
      {R"("C:\Program Files\qort.exe" RESCAN.NOW)", "RESCAN.NOW", ""},
      {R"(qort "my file.flg")", "my file.flg", ""},
      {R"(qort ab"c d"ef)", "abc def", ""},
      {R"(qort d\"e x)", R"(d\e x)", ""},
      {"qort one two", "one", "two"},
      {"qort\tFLAG", "FLAG", ""},
      {"qort", "", ""},
  };
  for (const Case& c : cases) {
    const std::string image = Win32CommandLineImage(R"(C:\qort.exe)", c.line);
    // The path has 11 bytes, so the field starts at 13, past both NULs.
    const char* nameField = image.data() + ProgramNameFieldOffset(R"(C:\qort.exe)");
    MemoryControlProgram system;
    system.SetRawCommandLine(nameField + std::strlen(nameField) + 1, nameField, R"(C:\qort.exe)");
    InstallControlProgram(&system);
    // Argument 0 is the program path, not the name typed in the line.
    EXPECT_EQ(CommandLineArgument(0).View(), R"(C:\qort.exe)") << c.line;
    EXPECT_EQ(CommandLineArgument(1).View(), c.argument1) << c.line;
    EXPECT_EQ(CommandLineArgument(2).View(), c.argument2) << c.line;
  }
}

}  // namespace
}  // namespace qort
