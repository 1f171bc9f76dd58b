// Whether a handle opened by a name is the name's own directory entry: wine shows a Unix
// symbolic link as the file it leads to, down to a handle opened not to follow it, so only
// the path the handle reached tells a link from the file it reaches.
#ifndef QORT_PLATFORM_WIN32_ENTRY_PATH_H_
#define QORT_PLATFORM_WIN32_ENTRY_PATH_H_

#include <string_view>

namespace qort {

// True when `reached`, the final path of a handle opened by a name, is `entryName` in the
// directory whose final path is `directory`. The system matches names without regard to case
// (and by their short names too), but all three come from it in the one form it keeps: the
// final paths as the "\\?\" form with links and short names resolved and letters as
// stored, `entryName` as the directory lists the entry. So they are compared unit for unit,
// which agrees with the system for the entry itself, and refuses what a case-blind match
// would take: a link "flag" that leads to "FLAG" beside it on a disk that tells case apart.
bool ReachesItsOwnEntry(std::wstring_view reached, std::wstring_view directory,
                        std::wstring_view entryName);

}  // namespace qort

#endif  // QORT_PLATFORM_WIN32_ENTRY_PATH_H_
