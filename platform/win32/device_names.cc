#include "platform/win32/device_names.h"

#include <cstddef>

namespace qort {
namespace {

constexpr std::string_view kPlainDevices[] = {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"};
// Devices named by a stem and one digit: 0-9, or a superscript 1, 2 or 3 as the ANSI code
// page (0xB9, 0xB2, 0xB3) or UTF-8 (C2 B9, C2 B2, C2 B3) carries it. Windows' documentation
// reserves COM0 and LPT0 too while some versions open them as ordinary files: refused all
// the same, as a caution of our own.
constexpr std::string_view kNumberedDevices[] = {"COM", "LPT"};
constexpr std::string_view kSuperscriptDigits[] = {"\xB9",     "\xB2",     "\xB3",
                                                   "\xC2\xB9", "\xC2\xB2", "\xC2\xB3"};

bool IsSeparator(char c) {
  return c == '\\' || c == '/';
}

char Upper(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

bool EqualIgnoringCase(std::string_view text, std::string_view upper) {
  if (text.size() != upper.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (Upper(text[i]) != upper[i]) return false;
  }
  return true;
}

bool IsDeviceStem(std::string_view stem) {
  for (std::string_view device : kPlainDevices) {
    if (EqualIgnoringCase(stem, device)) return true;
  }
  for (std::string_view device : kNumberedDevices) {
    if (stem.size() <= device.size() || !EqualIgnoringCase(stem.substr(0, device.size()), device)) {
      continue;
    }
    const std::string_view digit = stem.substr(device.size());
    if (digit.size() == 1 && digit[0] >= '0' && digit[0] <= '9') return true;
    for (std::string_view superscript : kSuperscriptDigits) {
      if (digit == superscript) return true;
    }
  }
  return false;
}

}  // namespace

bool IsDeviceName(std::string_view path) {
  // "\\.\X", "\\?\X" and "\??\X": the namespaces where devices live, and where no name is
  // checked or changed on its way to the system.
  if (path.size() >= 4 && IsSeparator(path[0]) && IsSeparator(path[3]) &&
      ((IsSeparator(path[1]) && (path[2] == '.' || path[2] == '?')) ||
       (path[1] == '?' && path[2] == '?'))) {
    return true;
  }
  // The last component, after the directories and a drive ("C:NUL").
  std::size_t start = path.size() >= 2 && path[1] == ':' ? 2 : 0;
  for (std::size_t i = start; i < path.size(); ++i) {
    if (IsSeparator(path[i])) start = i + 1;
  }
  std::string_view stem = path.substr(start);
  // What comes after the first dot or colon (an extension, a stream) does not count, nor do
  // the blanks in front of it.
  const std::size_t end = stem.find_first_of(".:");
  if (end != std::string_view::npos) stem = stem.substr(0, end);
  while (!stem.empty() && stem.back() == ' ') stem.remove_suffix(1);
  return IsDeviceStem(stem);
}

}  // namespace qort
