/*
 * Checks which interruptions the console dismisses, and that installing its break check and
 * exception hook keeps what was installed before as the predecessor. Dispatch plays the outermost
 * handler: it calls the hook in ExceptionHook and, while hooks decline, goes on to whatever each
 * one put back. The calls are logged in hooksCalled, so a test can compare their order. A test
 * that needs a predecessor puts it in place before Start or InstallInterruptHook, because
 * installation records what the slot holds at that moment.
 */
#include "console/break_check.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/console_test_fixture.h"

namespace qort {
namespace {

bool Dismisses() {
  return true;
}
bool Declines() {
  return false;
}

std::vector<std::string> hooksCalled;

// Stands for a hook installed before the console's. It declines and puts nothing back into
// ExceptionHook, so the loop in Dispatch ends after it.
ExceptionDisposition EarlierHook(ExceptionReportRecord*, ExceptionRegistrationRecord*,
                                 ContextRecord*, void*) {
  hooksCalled.push_back("earlier");
  return XCPT_CONTINUE_SEARCH;
}

ExceptionReportRecord Report(std::uint32_t number, std::uintptr_t parameter = 0) {
  ExceptionReportRecord report{};
  report.ExceptionNum = number;
  report.cParameters = 1;
  report.ExceptionInfo[0] = parameter;
  return report;
}

// The outermost handler's side of the ExceptionHook protocol.
ExceptionDisposition Dispatch(ExceptionReportRecord* report) {
  // The hooks change the slot while they run. Its value is kept here and put back at the end, so
  // the next dispatch starts from the same hook.
  const ExceptionHookFunction remembered = ExceptionHook;
  ExceptionDisposition disposition = XCPT_CONTINUE_SEARCH;
  while (ExceptionHook != nullptr) {
    const ExceptionHookFunction hook = ExceptionHook;
    // Emptied before the call, so that a hook which puts no predecessor back ends the loop instead
    // of being called again.
    ExceptionHook = nullptr;
    // InterruptHook does not write to the log, so its call is noted here; EarlierHook notes its
    // own.
    if (hook == InterruptHook) hooksCalled.push_back("interrupt");
    disposition = hook(report, nullptr, nullptr, nullptr);
    if (disposition != XCPT_CONTINUE_SEARCH) break;
  }
  ExceptionHook = remembered;
  return disposition;
}

TEST_F(ConsoleTest, BreakCheckLetsAnEarlierDismissalWin) {
  struct Case {
    BreakCheckFunction previous;
    bool enabled;
    bool dismiss;
  };
  // A predecessor that dismisses settles the matter whatever the flag says. Null and Declines both
  // leave it to BreakCheckEnabled: {Declines, false} dismisses, {Declines, true} does not.
  const Case cases[] = {
      {nullptr, true, false},   {nullptr, false, true},  {Dismisses, true, true},
      {Dismisses, false, true}, {Declines, true, false}, {Declines, false, true},
  };
  for (const Case& c : cases) {
    PreviousBreakCheck = c.previous;
    BreakCheckEnabled = c.enabled;
    EXPECT_EQ(BreakCheck(), c.dismiss) << (c.previous == Dismisses) << c.enabled;
  }
}

TEST_F(ConsoleTest, InterruptHookDismissesOnlyBreaksTheBreakCheckDismisses) {
  struct Case {
    std::uint32_t number;
    std::uintptr_t signal;
    bool enabled;
    ExceptionDisposition disposition;
  };
  // The access violation carries XCPT_SIGNAL_INTR as its parameter and must still be declined, so
  // the hook has to look at the exception number and not only at the parameter.
  const Case cases[] = {
      {XCPT_SIGNAL, XCPT_SIGNAL_INTR, true, XCPT_CONTINUE_SEARCH},
      {XCPT_SIGNAL, XCPT_SIGNAL_BREAK, true, XCPT_CONTINUE_SEARCH},
      {XCPT_SIGNAL, XCPT_SIGNAL_INTR, false, XCPT_CONTINUE_EXECUTION},
      {XCPT_SIGNAL, XCPT_SIGNAL_BREAK, false, XCPT_CONTINUE_EXECUTION},
      {XCPT_SIGNAL, XCPT_SIGNAL_KILLPROC, false, XCPT_CONTINUE_SEARCH},
      {XCPT_ACCESS_VIOLATION, XCPT_SIGNAL_INTR, false, XCPT_CONTINUE_SEARCH},
      {XCPT_INTEGER_DIVIDE_BY_ZERO, 0, false, XCPT_CONTINUE_SEARCH},
  };
  ExceptionHook = EarlierHook;
  Start();
  ASSERT_EQ(ExceptionHook, InterruptHook);
  for (const Case& c : cases) {
    BreakCheckEnabled = c.enabled;
    hooksCalled.clear();
    ExceptionReportRecord report = Report(c.number, c.signal);
    EXPECT_EQ(Dispatch(&report), c.disposition) << std::hex << c.number << " " << c.signal;
    // A declined exception goes on to the hook installed before the console's.
    const std::vector<std::string> expected = c.disposition == XCPT_CONTINUE_SEARCH
                                                  ? std::vector<std::string>{"interrupt", "earlier"}
                                                  : std::vector<std::string>{"interrupt"};
    EXPECT_EQ(hooksCalled, expected);
    EXPECT_EQ(ExceptionHook, InterruptHook);
  }
}

TEST_F(ConsoleTest, InterruptHookWithoutABreakCheckDeclinesAndPutsItsPredecessorBack) {
  // Nothing is installed in this test, so the predecessor is recorded by hand. With
  // BreakCheckEnabled false the console's BreakCheck would dismiss this Ctrl-C; the decline shows
  // that InterruptHook goes through BreakCheckHook and does not read the flag itself.
  PreviousExceptionHook = reinterpret_cast<std::uintptr_t>(&EarlierHook);
  BreakCheckEnabled = false;
  ExceptionReportRecord report = Report(XCPT_SIGNAL, XCPT_SIGNAL_INTR);
  EXPECT_EQ(InterruptHook(&report, nullptr, nullptr, nullptr), XCPT_CONTINUE_SEARCH);
  EXPECT_EQ(ExceptionHook, EarlierHook);
}

TEST_F(ConsoleTest, TheInterruptHookIsInstalledOnce) {
  ExceptionHook = EarlierHook;
  InstallInterruptHook();
  // If this call recorded the slot again, InterruptHook would become its own predecessor, and a
  // declined exception would come back to it without end.
  InstallInterruptHook();
  EXPECT_EQ(ExceptionHook, InterruptHook);
  EXPECT_EQ(PreviousExceptionHook, reinterpret_cast<std::uintptr_t>(&EarlierHook));
  // The focus is taken each time; the hook is not chained to itself.
  EXPECT_EQ(system_.Calls(), (std::vector<std::string>{"DosSetSignalExceptionFocus 1",
                                                       "DosSetSignalExceptionFocus 1"}));
}

TEST_F(ConsoleTest, StartupChainsTheBreakCheckInstalledBefore) {
  // Because this predecessor dismisses, BreakCheck returns true below without depending on
  // BreakCheckEnabled.
  BreakCheckHook = Dismisses;
  Start();
  EXPECT_EQ(PreviousBreakCheck, Dismisses);
  EXPECT_EQ(BreakCheckHook, BreakCheck);
  EXPECT_TRUE(BreakCheck());
}

// A second start-up in the same process (as tests and fuzz targets run it) keeps one break
// check and one hook, each chained to what came before the first.
TEST_F(ConsoleTest, StartingTwiceKeepsOneBreakCheckAndOneHook) {
  BreakCheckHook = Declines;
  ExceptionHook = EarlierHook;
  Start();
  Start();
  EXPECT_EQ(BreakCheckHook, BreakCheck);
  EXPECT_EQ(PreviousBreakCheck, Declines);
  EXPECT_EQ(ExceptionHook, InterruptHook);
  EXPECT_EQ(PreviousExceptionHook, reinterpret_cast<std::uintptr_t>(&EarlierHook));
  // Declines leaves the decision to the flag, so both outcomes pass through the whole chain. A
  // check chained to itself by the second Start would recurse here instead of returning.
  for (const bool enabled : {true, false}) {
    BreakCheckEnabled = enabled;
    EXPECT_EQ(BreakCheckHook(), !enabled);
    hooksCalled.clear();
    ExceptionReportRecord report = Report(XCPT_SIGNAL, XCPT_SIGNAL_INTR);
    EXPECT_EQ(Dispatch(&report), enabled ? XCPT_CONTINUE_SEARCH : XCPT_CONTINUE_EXECUTION);
  }
}

}  // namespace
}  // namespace qort
