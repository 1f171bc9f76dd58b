/*
 * Decides whether a Ctrl-C or Ctrl-Break is dismissed. InterruptHook receives exceptions through
 * the ExceptionHook slot and asks BreakCheckHook, which InstallBreakCheck has pointed at
 * BreakCheck; that in turn asks the check it displaced. The state is global, and each installer
 * saves the old value before it overwrites the slot.
 */
#include "console/break_check.h"

#include "platform/doscalls.h"

namespace qort {

bool BreakCheckEnabled = true;
BreakCheckFunction BreakCheckHook = nullptr;
BreakCheckFunction PreviousBreakCheck = nullptr;
std::uintptr_t PreviousExceptionHook = kExceptionHookNotInstalled;

namespace {

ExceptionHookFunction PredecessorHook() {
  // Before installation there is no predecessor to hand back.
  if (PreviousExceptionHook == kExceptionHookNotInstalled) return nullptr;
  return reinterpret_cast<ExceptionHookFunction>(PreviousExceptionHook);
}

}  // namespace

bool BreakCheck() {
  bool dismiss = false;
  if (PreviousBreakCheck != nullptr) dismiss = PreviousBreakCheck();
  if (!dismiss) dismiss = !BreakCheckEnabled;
  return dismiss;
}

ExceptionDisposition InterruptHook(ExceptionReportRecord* report,
                                   ExceptionRegistrationRecord* /*registration*/,
                                   ContextRecord* /*context*/, void* /*dispatcherContext*/) {
  ExceptionDisposition disposition = XCPT_CONTINUE_SEARCH;
  if (report->ExceptionNum == XCPT_SIGNAL &&
      (report->ExceptionInfo[0] == XCPT_SIGNAL_INTR ||
       report->ExceptionInfo[0] == XCPT_SIGNAL_BREAK) &&
      BreakCheckHook != nullptr && BreakCheckHook()) {
    disposition = XCPT_CONTINUE_EXECUTION;
  }
  // Done on both paths. After a declined exception the dispatcher looks in this slot for the next
  // hook, and a null ends its search.
  ExceptionHook = PredecessorHook();
  return disposition;
}

void InstallBreakCheck() {
  // Installed already (a second start-up): chained to itself it would call itself for ever.
  if (BreakCheckHook == BreakCheck) return;
  PreviousBreakCheck = BreakCheckHook;
  BreakCheckHook = BreakCheck;
}

void InstallInterruptHook() {
  std::uint32_t count = 0;
  DosSetSignalExceptionFocus(SIG_SETFOCUS, &count);
  // The marker is all ones, not 0, because null is a valid predecessor to save. Without this test
  // a second call would save InterruptHook as its own predecessor.
  if (PreviousExceptionHook == kExceptionHookNotInstalled) {
    PreviousExceptionHook = reinterpret_cast<std::uintptr_t>(ExceptionHook);
    ExceptionHook = InterruptHook;
  }
}

}  // namespace qort
