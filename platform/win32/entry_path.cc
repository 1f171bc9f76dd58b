#include "platform/win32/entry_path.h"

namespace qort {

bool ReachesItsOwnEntry(std::wstring_view reached, std::wstring_view directory,
                        std::wstring_view entryName) {
  if (entryName.empty() || directory.empty() || !reached.starts_with(directory)) return false;
  std::wstring_view rest = reached.substr(directory.size());
  // A root's final path ends in its separator ("\\?\C:\"); any other directory's does not.
  if (directory.back() != L'\\') {
    if (!rest.starts_with(L'\\')) return false;
    rest.remove_prefix(1);
  }
  return rest == entryName;
}

}  // namespace qort
