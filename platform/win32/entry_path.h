// Whether a handle opened by a name is the name's own directory entry: wine shows a Unix
// symbolic link as the file it leads to, down to a handle opened not to follow it, so only
// the path the handle reached tells a link from the file it reaches.
#ifndef QORT_PLATFORM_WIN32_ENTRY_PATH_H_
#define QORT_PLATFORM_WIN32_ENTRY_PATH_H_

#include <string_view>

namespace qort {

// True when `reached`, the final path of a handle opened by a name, is `entryName` in the
// directory whose final path is `directory`. Both paths are the system's final paths (the
// "\\?\" form, links and short names resolved, letters as stored), and `entryName` the
// entry's name as its directory lists it, so the three are compared unit for unit, case
// included: a case-insensitive match would take a link "flag" that leads to "FLAG" beside it
// for "FLAG" itself.
bool ReachesItsOwnEntry(std::wstring_view reached, std::wstring_view directory,
                        std::wstring_view entryName);

}  // namespace qort

#endif  // QORT_PLATFORM_WIN32_ENTRY_PATH_H_
