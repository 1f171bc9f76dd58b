// The command line of the in-memory control program, in the layout that the argument scanner
// reads, built from an argv vector or from its parts:
//
//     NUL, program path, NUL, program-name field, NUL, argument string, NUL
//
// The program-name field is argv[0]; the argument string is argv[1..] joined by one blank
// each, and an element holding a byte from 1 to 32 but no double quote is put in double
// quotes, so that the scanner gives it back whole.
#ifndef QORT_TESTS_SUPPORT_MEMORY_COMMAND_LINE_H_
#define QORT_TESTS_SUPPORT_MEMORY_COMMAND_LINE_H_

#include <cstddef>
#include <string>
#include <string_view>

namespace qort {

class RawCommandLineImage {
 public:
  RawCommandLineImage() = default;
  RawCommandLineImage(std::string_view programPath, int argc, const char* const* argv);
  // The layout from its three parts as they stand.
  static RawCommandLineImage FromParts(std::string_view programPath, std::string_view nameField,
                                       std::string_view argumentString);

  // The program-name field: what DosGetInfoBlocks reports as pib_pchcmd.
  const char* CommandLine() const { return bytes_.data() + commandLineOffset_; }
  // The whole image, leading NUL included.
  const std::string& Bytes() const { return bytes_; }

 private:
  std::string bytes_ = std::string(4, '\0');
  std::size_t commandLineOffset_ = 2;
};

}  // namespace qort

#endif  // QORT_TESTS_SUPPORT_MEMORY_COMMAND_LINE_H_
