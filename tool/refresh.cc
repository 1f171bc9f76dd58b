#include "tool/refresh.h"

namespace qort {

void RefreshSemaphore() {}

}  // namespace qort
