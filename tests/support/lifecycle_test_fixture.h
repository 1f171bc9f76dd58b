// A process-wide lifecycle state for in-process tests: the in-memory control program
// installed, every layer's hooks and flags back at their start values, and the end of the
// process seen as the ProcessExit that the in-memory DosExit throws.
#ifndef QORT_TESTS_SUPPORT_LIFECYCLE_TEST_FIXTURE_H_
#define QORT_TESTS_SUPPORT_LIFECYCLE_TEST_FIXTURE_H_

#include <cfenv>
#include <cstdint>
#include <string>

#include "console/break_check.h"
#include "gtest/gtest.h"
#include "lifecycle/exception_layer.h"
#include "lifecycle/exception_report.h"
#include "lifecycle/module_registry.h"
#include "lifecycle/outermost_handler.h"
#include "lifecycle/startup.h"
#include "lifecycle/termination.h"
#include "platform/exception_dispatch.h"
#include "services/file_variable.h"
#include "tests/support/memory_control_program.h"
#include "tests/support/runtime_reset.h"

namespace qort {

class LifecycleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The outermost handler unmasks floating-point exceptions; the test process keeps its own.
    std::fegetenv(&floatingPoint_);
    InstallControlProgram(&system_);
    ResetRuntimeForTests();
    InstallRuntimeErrorSlots();
    IsTextModeProcess = true;
  }
  void TearDown() override {
    ResetRuntimeForTests();
    std::fesetenv(&floatingPoint_);
  }

  // Puts OutermostHandler on the (fresh) chain of the in-memory thread; once, however often
  // the program is started.
  void RegisterOutermost() {
    if (ExceptionChainHead() == &outermost_) return;
    outermost_.ExceptionHandler = OutermostHandler;
    DosSetExceptionHandler(&outermost_);
  }

  // Runs `body`, which must end the process; gives the exit code (-1 when it returned).
  template <typename Body>
  int ExitCodeOf(Body body) {
    try {
      body();
    } catch (const ProcessExit& exit) {
      return static_cast<int>(exit.code);
    }
    return -1;
  }

  const std::string& Out() { return system_.Written(kStandardOutputHandle); }
  const std::string& Err() { return system_.Written(kStandardErrorHandle); }

  MemoryControlProgram system_;

 private:
  ExceptionRegistrationRecord outermost_{};
  std::fenv_t floatingPoint_{};
};

}  // namespace qort

#endif  // QORT_TESTS_SUPPORT_LIFECYCLE_TEST_FIXTURE_H_
