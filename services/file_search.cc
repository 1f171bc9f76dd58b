#include "services/file_search.h"

#include "platform/error_numbers.h"

namespace qort {

ApiRet StartFileSearch(const char* name, std::uint8_t attributeMask, FileSearch& search) {
  // Volume labels are not directory entries of a name: the system is never asked for them.
  const std::uint32_t mask = attributeMask & ~static_cast<std::uint32_t>(FILE_VOLUME_LABEL);
  // One entry of standard information; the buffer is the whole entry record.
  FileFindBuf3 entry{};
  std::uint32_t count = 1;
  search.Handle = HDIR_CREATE;
  const ApiRet error =
      DosFindFirst(name, &search.Handle, mask, &entry, sizeof entry, &count, FIL_STANDARD);
  if (error != NO_ERROR) {
    search.Handle = HDIR_CREATE;
    return error;
  }
  search.Attributes = static_cast<std::uint8_t>(entry.attrFile);
  search.PackedDateTime =
      static_cast<std::uint32_t>(entry.fdateLastWrite.packed) << 16 | entry.ftimeLastWrite.packed;
  return NO_ERROR;
}

void EndFileSearch(FileSearch& search) {
  if (search.Handle == HDIR_CREATE) return;
  DosFindClose(search.Handle);  // nothing to be done if it fails
  search.Handle = HDIR_CREATE;
}

std::int32_t PackedFileTime(const char* name) {
  FileSearch search{};
  if (StartFileSearch(name, kAnyEntryAttributes, search) != NO_ERROR) return kNoFileTime;
  const std::int32_t result = (search.Attributes & FILE_DIRECTORY) != 0
                                  ? kNoFileTime
                                  : static_cast<std::int32_t>(search.PackedDateTime);
  EndFileSearch(search);
  return result;
}

bool IsExistingFile(const char* name) {
  bool exists = false;
  return LookForExistingFile(name, &exists) == NO_ERROR && exists;
}

ApiRet LookForExistingFile(const char* name, bool* exists) {
  *exists = false;
  FileSearch search{};
  const ApiRet error = StartFileSearch(name, kAnyEntryAttributes, search);
  if (error != NO_ERROR) return error == kErrorFileNotFound ? NO_ERROR : error;
  // As PackedFileTime: a directory is no file, nor is an entry whose date and time read as
  // the "no file" value.
  *exists = (search.Attributes & FILE_DIRECTORY) == 0 &&
            static_cast<std::int32_t>(search.PackedDateTime) != kNoFileTime;
  EndFileSearch(search);
  return NO_ERROR;
}

}  // namespace qort
