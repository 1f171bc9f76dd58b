/*
 * Builds the in-memory command line as one string of NUL-separated fields, either from an argv
 * vector or from ready-made parts. Both ways record where the name field starts as an offset, not
 * a pointer, so a copied or moved image still finds its own field.
 */
#include "tests/support/memory_command_line.h"

#include <cstring>

namespace qort {
namespace {

constexpr char kDoubleQuote = '"';
constexpr unsigned char kLastSeparator = 32;

// A double quote decides at once, even after a blank has been seen: such an element goes in as it
// stands. An empty element gets no quotes either.
bool NeedsQuotes(std::string_view element) {
  bool hasSeparator = false;
  for (char c : element) {
    const auto code = static_cast<unsigned char>(c);
    if (c == kDoubleQuote) return false;
    if (code >= 1 && code <= kLastSeparator) hasSeparator = true;
  }
  return hasSeparator;
}

}  // namespace

RawCommandLineImage::RawCommandLineImage(std::string_view programPath, int argc,
                                         const char* const* argv) {
  // One allocation of the exact size: NUL, path, NUL, name field, NUL, arguments, NUL.
  std::size_t size = programPath.size() + 4;
  // For path "p" and argv "qort", "a b", "c" the size is 1 + 4, plus 4, plus 3 + 2 quotes, plus 1
  // + 1 blank: 16 bytes.
  if (argc > 0 && argv[0] != nullptr) size += std::strlen(argv[0]);
  for (int i = 1; i < argc && argv[i] != nullptr; ++i) {
    const std::string_view element(argv[i], std::strlen(argv[i]));
    size += element.size() + (i > 1 ? 1 : 0) + (NeedsQuotes(element) ? 2 : 0);
  }
  bytes_.clear();
  bytes_.reserve(size);
  bytes_.push_back('\0');
  bytes_.append(programPath);
  bytes_.push_back('\0');
  commandLineOffset_ = bytes_.size();
  if (argc > 0 && argv[0] != nullptr) bytes_.append(argv[0]);
  bytes_.push_back('\0');
  for (int i = 1; i < argc && argv[i] != nullptr; ++i) {
    const std::string_view element(argv[i], std::strlen(argv[i]));
    if (i > 1) bytes_.push_back(' ');
    if (NeedsQuotes(element)) {
      bytes_.push_back(kDoubleQuote);
      bytes_.append(element);
      bytes_.push_back(kDoubleQuote);
    } else {
      bytes_.append(element);
    }
  }
  bytes_.push_back('\0');
}

RawCommandLineImage RawCommandLineImage::FromParts(std::string_view programPath,
                                                   std::string_view nameField,
                                                   std::string_view argumentString) {
  // Nothing is quoted or joined here, so a test can give the scanner any spacing or unbalanced
  // quotes.
  RawCommandLineImage image;
  image.bytes_.clear();
  image.bytes_.push_back('\0');
  image.bytes_.append(programPath);
  image.bytes_.push_back('\0');
  image.commandLineOffset_ = image.bytes_.size();
  image.bytes_.append(nameField);
  image.bytes_.push_back('\0');
  image.bytes_.append(argumentString);
  image.bytes_.push_back('\0');
  return image;
}

}  // namespace qort
