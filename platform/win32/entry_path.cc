#include "platform/win32/entry_path.h"

namespace qort {

bool ReachesItsOwnEntry(std::wstring_view reached, std::wstring_view directory,
                        std::wstring_view entryName) {
  if (entryName.empty() || directory.empty()) return false;
  // A root's final path ends in its separator ("\\?\C:\"); any other directory's does not.
  const bool separated = directory.back() == L'\\';
  const std::size_t nameStart = directory.size() + (separated ? 0 : 1);
  return reached.size() == nameStart + entryName.size() &&
         reached.substr(0, directory.size()) == directory &&
         (separated || reached[directory.size()] == L'\\') &&
         reached.substr(nameStart) == entryName;
}

}  // namespace qort
