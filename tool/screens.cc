#include "tool/screens.h"

namespace qort {

void ShowUsage() {}
void ShowHelp() {}

}  // namespace qort
