#include "services/command_line.h"

#include <cstring>

#include "platform/doscalls.h"

namespace qort {
namespace {

constexpr char kDoubleQuote = '"';
constexpr unsigned char kLastSeparator = 32;

bool IsSeparator(char c) {
  const auto code = static_cast<unsigned char>(c);
  return code >= 1 && code <= kLastSeparator;
}

bool EndsToken(char c) {
  return static_cast<unsigned char>(c) <= kLastSeparator;
}

const char* RawCommandLine() {
  ProcessInfoBlock* process = nullptr;
  if (DosGetInfoBlocks(nullptr, &process) != NO_ERROR || process == nullptr) return nullptr;
  return process->pib_pchcmd;
}

}  // namespace

namespace {

// The tokenizer, for any token that has Clear() and Append(char).
template <typename Token>
const char* ScanArgumentToken(const char* position, Token& token) {
  for (;;) {
    while (IsSeparator(*position)) ++position;
    if (position[0] == kDoubleQuote && position[1] == kDoubleQuote) {
      position += 2;
      continue;
    }
    break;
  }
  token.Clear();
  while (!EndsToken(*position)) {
    if (*position == kDoubleQuote) {
      ++position;
      while (*position != kDoubleQuote && *position != '\0') token.Append(*position++);
      if (*position == kDoubleQuote) ++position;
    } else {
      token.Append(*position++);
    }
  }
  return position;
}

// A token of any length.
struct WholeToken {
  std::string& text;
  void Clear() { text.clear(); }
  void Append(char c) { text.push_back(c); }
  bool Empty() const { return text.empty(); }
};

// Token `index` (1 and above) of the command line into `token`; empty when there are fewer.
template <typename Token>
void ScanArgument(std::int32_t index, Token& token) {
  token.Clear();
  const char* start = RawCommandLine();
  if (start == nullptr) return;
  // Arguments start after the program-name field's NUL, so a program name holding blanks is
  // never read as arguments.
  const char* position = start + std::strlen(start) + 1;
  for (std::int32_t remaining = index - 1;; --remaining) {
    position = ScanArgumentToken(position, token);
    if (remaining == 0 || token.Empty()) return;
  }
}

}  // namespace

const char* NextArgumentToken(const char* position, ShortText& token) {
  return ScanArgumentToken(position, token);
}

ShortText CommandLineArgument(std::int32_t index) {
  ShortText result;
  if (index < 0) return result;
  if (ArgumentsHandedOverSplit()) {
    // Argument 0, the program path, too.
    std::string_view argument;
    if (QueryPassedArgument(static_cast<std::uint32_t>(index), &argument)) result.Append(argument);
    return result;
  }
  if (index == 0) {
    const char* start = RawCommandLine();
    if (start == nullptr) return result;
    // The program path ends at the NUL just in front of the program-name field, and another
    // NUL stands just in front of the path.
    const char* pathEnd = start - 1;
    const char* pathStart = pathEnd;
    while (pathStart[-1] != '\0') --pathStart;
    result.Append(std::string_view(pathStart, static_cast<std::size_t>(pathEnd - pathStart)));
    return result;
  }
  ScanArgument(index, result);
  return result;
}

std::string_view WholeCommandLineArgument(std::int32_t index, std::string& storage) {
  storage.clear();
  if (index <= 0) return {};
  if (ArgumentsHandedOverSplit()) {
    std::string_view argument;
    return PassedArgument(index, &argument) ? argument : std::string_view();
  }
  WholeToken token{storage};
  ScanArgument(index, token);
  return storage;
}

bool PassedArgument(std::int32_t index, std::string_view* argument) {
  return index > 0 && QueryPassedArgument(static_cast<std::uint32_t>(index), argument);
}

}  // namespace qort
