#include "platform/exception_dispatch.h"

#include <atomic>

namespace qort {
namespace {

ThreadInfoBlock* CurrentThreadBlock() {
  ThreadInfoBlock* thread = nullptr;
  DosGetInfoBlocks(&thread, nullptr);
  return thread;
}

}  // namespace

ExceptionRegistrationRecord* ExceptionChainHead() {
  ThreadInfoBlock* thread = CurrentThreadBlock();
  return thread == nullptr ? nullptr
                           : static_cast<ExceptionRegistrationRecord*>(thread->tib_pexchain);
}

void SetExceptionChainHead(ExceptionRegistrationRecord* head) {
  ThreadInfoBlock* thread = CurrentThreadBlock();
  if (thread == nullptr) return;
  // A signal may arrive between any two statements: the record must be complete before the
  // head names it.
  std::atomic_signal_fence(std::memory_order_seq_cst);
  thread->tib_pexchain = head;
  std::atomic_signal_fence(std::memory_order_seq_cst);
}

void DosSetExceptionHandler(ExceptionRegistrationRecord* record) {
  record->prev_structure = ExceptionChainHead();
  SetExceptionChainHead(record);
}

void DosUnsetExceptionHandler(ExceptionRegistrationRecord* record) {
  if (ExceptionChainHead() == record) SetExceptionChainHead(record->prev_structure);
}

ApiRet DispatchException(ExceptionReportRecord* report, ContextRecord* context) {
  for (ExceptionRegistrationRecord* record = ExceptionChainHead(); record != nullptr;) {
    // Read the link first: the handler may take its own record off the chain.
    ExceptionRegistrationRecord* older = record->prev_structure;
    if (record->ExceptionHandler != nullptr &&
        record->ExceptionHandler(report, record, context, nullptr) == XCPT_CONTINUE_EXECUTION) {
      if ((report->fHandlerFlags & EH_NONCONTINUABLE) == 0) return NO_ERROR;
      // Going on after a fault would only meet the fault again: that is an exception of its
      // own, raised once; dismissing it as well leaves the fault to the system.
      if (report->ExceptionNum == XCPT_NONCONTINUABLE_EXCEPTION) break;
      ExceptionReportRecord refused{};
      refused.ExceptionNum = XCPT_NONCONTINUABLE_EXCEPTION;
      refused.fHandlerFlags = EH_NONCONTINUABLE;
      refused.NestedExceptionReportRecord = report;
      refused.ExceptionAddress = report->ExceptionAddress;
      DispatchException(&refused, context);
      break;
    }
    record = older;
  }
  return ERROR_EXCEPTION_NOT_HANDLED;
}

ApiRet DosRaiseException(ExceptionReportRecord* report) {
  return DispatchException(report, nullptr);
}

void DosUnwindException(ExceptionRegistrationRecord* target, ExceptionReportRecord* report) {
  const std::uint32_t flags = report->fHandlerFlags;
  report->fHandlerFlags |= target == nullptr ? EH_UNWINDING | EH_EXIT_UNWIND : EH_UNWINDING;
  for (ExceptionRegistrationRecord* record = ExceptionChainHead();
       record != nullptr && record != target; record = ExceptionChainHead()) {
    // Off the chain before its handler runs, so that a failure inside a clean-up does not
    // come back to the same clean-up.
    SetExceptionChainHead(record->prev_structure);
    if (record->ExceptionHandler != nullptr) {
      record->ExceptionHandler(report, record, nullptr, nullptr);
    }
  }
  report->fHandlerFlags = flags;
}

}  // namespace qort
