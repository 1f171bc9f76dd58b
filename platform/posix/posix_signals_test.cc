#include "platform/posix/posix_signals.h"

#include <signal.h>
#include <sys/syscall.h>
#include <ucontext.h>
#include <unistd.h>

#include <cstring>

#include "gtest/gtest.h"
#include "platform/processor_faults.h"

namespace qort {
namespace {

TEST(SignalsTest, TheStackExtentHoldsTheRunningStack) {
  const StackExtent stack = CurrentStackExtent();
  const auto here = reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0));
  ASSERT_NE(stack.lowest, 0u);
  EXPECT_LE(stack.lowest, here);
  EXPECT_LT(here, stack.top);
  EXPECT_EQ(stack.pageSize, static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE)));
}

// The signal mask as the system has it, the C library's reserved signals included.
// The system's signals (64, or 127 on mips) in whole words of the set.
constexpr long kWordBits = 8 * sizeof(unsigned long);
constexpr long kSystemSignalSetBytes =
    (_NSIG - 1 + kWordBits - 1) / kWordBits * sizeof(unsigned long);
sigset_t SystemSignalMask() {
  sigset_t mask;
  sigemptyset(&mask);
  EXPECT_EQ(syscall(SYS_rt_sigprocmask, SIG_BLOCK, nullptr, &mask, kSystemSignalSetBytes), 0);
  return mask;
}
bool SameSignals(const sigset_t& one, const sigset_t& other) {
  return std::memcmp(&one, &other, kSystemSignalSetBytes) == 0;
}
bool Blocked(const sigset_t& mask, int signal) {
  return ((mask.__val[(signal - 1) / kWordBits] >> ((signal - 1) % kWordBits)) & 1) != 0;
}

// Sections inside sections (enter twice, leave twice) give back the mask from before the
// first; inside, every signal waits that another process may send and whose default ends or
// stops the process, the C library's two reserved ones too; the processor's faults never do.
TEST(SignalsTest, NestedMustCompleteSectionsGiveBackTheMaskFromBeforeTheFirst) {
  // A signal the caller holds stays held inside, though a section never holds it itself.
  sigset_t callers;
  sigemptyset(&callers);
  sigaddset(&callers, SIGWINCH);
  ASSERT_EQ(sigprocmask(SIG_BLOCK, &callers, nullptr), 0);
  const sigset_t before = SystemSignalMask();
  const int held[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGPIPE, SIGTSTP, SIGSYS, 32, 33};
  const int neverHeld[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGCHLD};
  for (const int signal : held) ASSERT_FALSE(Blocked(before, signal)) << signal;
  EXPECT_EQ(EnterMustComplete(), 1u);
  EXPECT_EQ(EnterMustComplete(), 2u);
  EXPECT_EQ(ExitMustComplete(), 1u);
  const sigset_t inside = SystemSignalMask();
  for (const int signal : held) EXPECT_TRUE(Blocked(inside, signal)) << signal;
  for (const int signal : neverHeld) EXPECT_FALSE(Blocked(inside, signal)) << signal;
  EXPECT_TRUE(Blocked(inside, SIGWINCH));
  EXPECT_EQ(ExitMustComplete(), 0u);
  EXPECT_TRUE(SameSignals(SystemSignalMask(), before));
  EXPECT_EQ(ExitMustComplete(), 0u) << "a section never entered";
  EXPECT_TRUE(SameSignals(SystemSignalMask(), before));
}

// One interruption at a time: while a handler runs, the interrupt signals wait; a fault
// inside the handling of one reaches the handlers again; every handler runs on the
// alternate stack, where a stack that overflowed leaves room.
TEST(SignalsTest, HandlersHoldTheInterruptsWhileTheyRun) {
  InstallProcessorFaultHandlers();
  InstallInterruptHandlers(nullptr);
  for (const int signal : {SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGSEGV, SIGBUS, SIGFPE, SIGILL}) {
    SCOPED_TRACE(signal);
    struct sigaction action;
    ASSERT_EQ(sigaction(signal, nullptr, &action), 0);
    EXPECT_NE(action.sa_flags & SA_ONSTACK, 0);
    for (const int interrupt : {SIGINT, SIGQUIT, SIGTERM, SIGHUP}) {
      EXPECT_EQ(sigismember(&action.sa_mask, interrupt), 1) << interrupt;
    }
    EXPECT_EQ(sigismember(&action.sa_mask, SIGSEGV), 0);
    const bool fault =
        signal == SIGSEGV || signal == SIGBUS || signal == SIGFPE || signal == SIGILL;
    EXPECT_EQ((action.sa_flags & SA_NODEFER) != 0, fault);
  }
}

}  // namespace
}  // namespace qort
