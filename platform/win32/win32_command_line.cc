/*
 * Joins the program's path and its command line into one block of NUL-separated fields, splitting
 * the line where its program name ends.
 */
#include "platform/win32/win32_command_line.h"

namespace qort {
namespace {

constexpr char kDoubleQuote = '"';

bool IsBlank(char c) {
  return c == ' ' || c == '\t';
}

// The length of the program-name field at the start of `line`.
std::size_t NameFieldLength(std::string_view line) {
  if (!line.empty() && line[0] == kDoubleQuote) {
    const std::size_t closing = line.find(kDoubleQuote, 1);
    // An unclosed quote takes the whole line as the name, leaving no arguments.
    return closing == std::string_view::npos ? line.size() : closing + 1;
  }
  std::size_t length = 0;
  while (length < line.size() && !IsBlank(line[length])) ++length;
  return length;
}

}  // namespace

std::string Win32CommandLineImage(std::string_view programPath, std::string_view commandLine) {
  const std::size_t nameLength = NameFieldLength(commandLine);
  std::string image;
  // The 4 is for the NULs.
  image.reserve(programPath.size() + commandLine.size() + 4);
  image.push_back('\0');
  image.append(programPath);
  image.push_back('\0');
  image.append(commandLine.substr(0, nameLength));
  image.push_back('\0');
  // The blank stays with the arguments: "a x" splits into "a" and " x".
  image.append(commandLine.substr(nameLength));
  image.push_back('\0');
  return image;
}

}  // namespace qort
