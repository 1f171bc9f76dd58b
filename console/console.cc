#include "console/console.h"

namespace qort {

void ConsoleStartup() {}
void SetForegroundColour(std::uint8_t /*colour*/) {}
void ClearWindow() {}

}  // namespace qort
