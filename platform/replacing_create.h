// The create of a new, empty file in the place of whatever is at its name, as every control
// program makes it: only an exclusive create makes the file, so nothing already at the name is
// ever opened, cut or followed, whatever another process puts there meanwhile.
#ifndef QORT_PLATFORM_REPLACING_CREATE_H_
#define QORT_PLATFORM_REPLACING_CREATE_H_

#include "platform/doscalls.h"
#include "platform/error_numbers.h"

namespace qort {

// How often a taken name is cleared before the create gives up: a writer of the directory
// that keeps putting something back could otherwise hold it forever.
inline constexpr int kCreateAttempts = 100;

// `create` makes the file exclusively: NO_ERROR, kErrorFileExists when the name is taken, or
// the failure's number. When the name is taken and `replace` is set, `deleteTaken` deletes
// what is there, or refuses it with its own number (a directory, a device, a link the system
// follows). Then the create is tried again, also when the name is gone meanwhile
// (kErrorFileNotFound). With `replace` false a taken name is refused at once.
template <typename Create, typename DeleteTaken>
ApiRet CreateReplacing(bool replace, Create create, DeleteTaken deleteTaken) {
  for (int attempt = 0; attempt < kCreateAttempts; ++attempt) {
    const ApiRet created = create();
    if (created != kErrorFileExists || !replace) return created;
    const ApiRet deleted = deleteTaken();
    if (deleted != NO_ERROR && deleted != kErrorFileNotFound) return deleted;
  }
  return kErrorFileExists;
}

}  // namespace qort

#endif  // QORT_PLATFORM_REPLACING_CREATE_H_
