// Fuzzes the argument scanner over raw argument strings against a plain reference model of
// the token rules kept here, and the arguments of argv vectors, which are taken as they stand.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "services/command_line.h"
#include "tests/support/memory_control_program.h"

namespace {

using qort::ShortText;

constexpr unsigned char kLastSeparator = 32;
constexpr int kArgumentsChecked = 12;

bool IsSeparator(unsigned char c) {
  return c >= 1 && c <= kLastSeparator;
}

// The token rules, written out plainly over a std::string that ends at its first NUL.
std::vector<std::string> ModelTokens(const std::string& text) {
  std::vector<std::string> tokens;
  std::size_t position = 0;
  const std::size_t end = text.size();
  auto at = [&](std::size_t i) { return i < end ? static_cast<unsigned char>(text[i]) : 0; };
  for (;;) {
    for (;;) {
      while (IsSeparator(at(position))) ++position;
      if (at(position) == '"' && at(position + 1) == '"') {
        position += 2;
        continue;
      }
      break;
    }
    std::string token;
    while (at(position) > kLastSeparator) {
      if (at(position) == '"') {
        ++position;
        while (at(position) != '"' && at(position) != 0) token += text[position++];
        if (at(position) == '"') ++position;
      } else {
        token += text[position++];
      }
    }
    if (token.empty()) return tokens;
    tokens.push_back(token);
  }
}

void CheckAgainstModel(const std::vector<std::string>& expected) {
  for (int index = 1; index <= kArgumentsChecked; ++index) {
    const ShortText argument = qort::CommandLineArgument(index);
    const std::string want =
        static_cast<std::size_t>(index) <= expected.size() ? expected[index - 1] : "";
    if (argument.Length() > ShortText::kCapacity) std::abort();
    if (argument.View() != std::string_view(want).substr(0, ShortText::kCapacity)) std::abort();
    if (argument.WasCut() != (want.size() > ShortText::kCapacity)) std::abort();
  }
  if (!qort::CommandLineArgument(-1).Empty()) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static qort::MemoryControlProgram system;
  qort::InstallControlProgram(&system);
  system.ClearCalls();
  if (size == 0) return 0;
  const bool asArgv = (data[0] & 1) != 0;
  const std::string rest(reinterpret_cast<const char*>(data + 1), size - 1);

  // The scanner straight over an exactly sized buffer, so any read past its NUL is caught.
  {
    const std::string text = rest.substr(0, rest.find('\0'));
    char* exact = static_cast<char*>(std::malloc(text.size() + 1));
    std::memcpy(exact, text.c_str(), text.size() + 1);
    const char* position = exact;
    ShortText token;
    std::size_t count = 0;
    const std::vector<std::string> expected = ModelTokens(text);
    for (;;) {
      position = qort::NextArgumentToken(position, token);
      if (position < exact || position > exact + text.size()) std::abort();
      if (token.Empty()) break;
      if (count >= expected.size() ||
          token.View() != std::string_view(expected[count]).substr(0, ShortText::kCapacity)) {
        std::abort();
      }
      ++count;
    }
    if (count != expected.size()) std::abort();
    std::free(exact);
  }

  if (!asArgv) {
    system.SetRawCommandLine(rest.substr(0, rest.find('\0')));
    CheckAgainstModel(ModelTokens(rest.substr(0, rest.find('\0'))));
    return 0;
  }
  // An argv vector, handed over split: elements split at NUL bytes. Each argument is its
  // element exactly, whatever bytes it holds, empty ones and double quotes included, and
  // whole however long.
  std::vector<std::string> argv{"qort"};
  std::size_t start = 0;
  for (std::size_t i = 0; i <= rest.size(); ++i) {
    if (i == rest.size() || rest[i] == '\0') {
      argv.push_back(rest.substr(start, i - start));
      start = i + 1;
    }
  }
  system.SetArguments(argv);
  CheckAgainstModel(std::vector<std::string>(argv.begin() + 1, argv.end()));
  std::string storage;
  for (int index = 1; index <= kArgumentsChecked; ++index) {
    const std::string want = static_cast<std::size_t>(index) < argv.size() ? argv[index] : "";
    if (qort::WholeCommandLineArgument(index, storage) != want) std::abort();
  }
  return 0;
}
