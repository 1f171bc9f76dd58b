// Every layer's state as before start-up, for tests that start the program, or parts of it,
// again and again in one process. Each layer resets its own globals; this only keeps the order:
// the console gives its hook back before the lifecycle empties the slot.
#ifndef QORT_TESTS_SUPPORT_RUNTIME_RESET_H_
#define QORT_TESTS_SUPPORT_RUNTIME_RESET_H_

#include "console/console.h"
#include "lifecycle/startup.h"
#include "services/file_variable.h"
#include "tool/refresh.h"

namespace qort {

inline void ResetRuntimeForTests() {
  ResetToolForTests();
  ResetConsoleForTests();
  ResetLifecycleForTests();
  ResetFileVariablesForTests();
}

}  // namespace qort

#endif  // QORT_TESTS_SUPPORT_RUNTIME_RESET_H_
