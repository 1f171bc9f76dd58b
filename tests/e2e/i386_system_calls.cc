#include "tests/e2e/i386_system_calls.h"

#include <asm/unistd_32.h>

namespace qort::e2e {

const long kI386UnlinkCall = __NR_unlink;
const long kI386UnlinkAtCall = __NR_unlinkat;

}  // namespace qort::e2e
