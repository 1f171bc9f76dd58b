// A protected block that only cleans up: while it lives, its registration sits on the
// thread's exception-handler chain, and when the outermost handler unwinds the chain (an
// exception that ends the program), its clean-up runs. Leaving the block normally runs the
// clean-up too. It takes no exception: its handler declines everything.
#ifndef QORT_LIFECYCLE_PROTECTED_BLOCK_H_
#define QORT_LIFECYCLE_PROTECTED_BLOCK_H_

#include <utility>

#include "platform/exception_dispatch.h"
#include "platform/xcpt.h"

namespace qort {

template <typename CleanUp>
class ProtectedBlock {
 public:
  explicit ProtectedBlock(CleanUp cleanUp) : cleanUp_(std::move(cleanUp)) {
    registration_.self = this;
    registration_.record.ExceptionHandler = &Handler;
    DosSetExceptionHandler(&registration_.record);
  }
  ~ProtectedBlock() {
    DosUnsetExceptionHandler(&registration_.record);
    RunCleanUp();
  }
  ProtectedBlock(const ProtectedBlock&) = delete;
  ProtectedBlock& operator=(const ProtectedBlock&) = delete;

 private:
  // The system's record first, so that the handler finds the block from the record.
  struct Registration {
    ExceptionRegistrationRecord record;
    ProtectedBlock* self;
  };

  static ExceptionDisposition Handler(ExceptionReportRecord* report,
                                      ExceptionRegistrationRecord* registration,
                                      ContextRecord* /*context*/, void* /*dispatcherContext*/) {
    if ((report->fHandlerFlags & (EH_UNWINDING | EH_EXIT_UNWIND)) != 0) {
      reinterpret_cast<Registration*>(registration)->self->RunCleanUp();
    }
    return XCPT_CONTINUE_SEARCH;
  }

  void RunCleanUp() {
    if (cleanedUp_) return;
    cleanedUp_ = true;
    cleanUp_();
  }

  Registration registration_{};
  CleanUp cleanUp_;
  bool cleanedUp_ = false;
};

}  // namespace qort

#endif  // QORT_LIFECYCLE_PROTECTED_BLOCK_H_
