// What the program's own heap (the static program's allocator) does when it is handed back a
// block it never gave out: the run-time failure of the program, given the address of the
// code that released the block. Start-up fills the slot; the failure does not return.
#ifndef QORT_PLATFORM_PROGRAM_HEAP_H_
#define QORT_PLATFORM_PROGRAM_HEAP_H_

#include "platform/code_address.h"

namespace qort {

using InvalidReleaseFunction = void (*)(CodeAddress releaserAddress);
extern InvalidReleaseFunction InvalidRelease;

}  // namespace qort

#endif  // QORT_PLATFORM_PROGRAM_HEAP_H_
