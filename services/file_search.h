// The existence test: does a name denote a file? It asks the system for the first directory
// entry that matches the name and looks only at that entry's attribute and last-write time.
#ifndef QORT_SERVICES_FILE_SEARCH_H_
#define QORT_SERVICES_FILE_SEARCH_H_

#include <cstdint>

#include "platform/doscalls.h"

namespace qort {

// The packed date-time that stands for "no such file": all 32 bits set.
inline constexpr std::int32_t kNoFileTime = -1;
// Every kind of directory entry.
inline constexpr std::uint8_t kAnyEntryAttributes = 0x3F;

// One directory search.
struct FileSearch {
  HDir Handle;                   // HDIR_CREATE (-1) while no search is open
  std::uint8_t Attributes;       // of the entry found
  std::uint32_t PackedDateTime;  // of the entry found: date high, time low
};

// Begins a search for `name` (NUL-terminated) and fills `search` from the first entry. The
// volume-label bit of the mask is dropped. Gives 0, or the system's return code with the
// search handle at -1.
ApiRet StartFileSearch(const char* name, std::uint8_t attributeMask, FileSearch& search);
// Ends the search; nothing to do when none is open.
void EndFileSearch(FileSearch& search);

// The packed last-write date-time of the first entry that matches `name`, or kNoFileTime
// when there is none or it is a directory. Every failure of the search counts as no file;
// IoResult is not touched.
std::int32_t PackedFileTime(const char* name);
bool IsExistingFile(const char* name);

// The existence test with its failure kept: gives 0 with `exists` telling whether a file (not
// a directory) matches `name`, or the system's return code when the name could not be looked
// at. A name that is simply not there (kErrorFileNotFound) is no failure.
ApiRet LookForExistingFile(const char* name, bool* exists);

}  // namespace qort

#endif  // QORT_SERVICES_FILE_SEARCH_H_
