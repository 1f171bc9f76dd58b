#include "platform/signals.h"

namespace qort {

// Until signal exceptions are delivered, the signals keep their default actions.
void InstallInterruptSignalHandlers() {}

}  // namespace qort
