// POSIX signals as the program's system exceptions.
//
// What may run in a handler: OnInterruptSignal and OnFaultSignal, and what they call (the
// functions marked "In a handler" below, the reading of the context in machine_context.cc,
// the exception dispatch, the handlers registered on the thread's chain and the end of the
// program they lead to) use only fixed buffers and async-signal-safe calls (write(2),
// readlink(2), open(2)/read(2) of /proc/self/maps, sigaction(2), sigprocmask(2), raise(3),
// _exit(2)): no allocation, no lock, no stdio. A signal can arrive in the middle of any code,
// the heap's and the C library's included, so nothing that such code might hold half-changed
// may be touched. The must-complete section is the main program's alone: it holds signals by
// the mask and never runs in a handler.
#include "platform/posix/signals.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstddef>
#include <cstring>

#include "platform/exception_dispatch.h"
#include "platform/posix/doscalls.h"

namespace qort {
namespace {

// Room for the whole end of the program (the report, the exit hooks, the console's last
// output), which runs on this stack when a fault or an interrupt ends the process. Static:
// nothing is allocated at start-up, and untouched pages cost nothing.
constexpr std::size_t kAlternateStackSize = 128 * 1024;
alignas(16) char alternateStack[kAlternateStackSize];

constexpr char kMemoryMaps[] = "/proc/self/maps";
constexpr char kStackMappingName[] = "[stack]";
constexpr int kHexBase = 16;

// A fault inside the handling of a fault comes back here; past this depth the handling
// itself is broken and the signal takes its default action.
constexpr int kMaximumNestedFaults = 4;

constexpr int kInterruptSignals[] = {SIGINT, SIGQUIT, SIGTERM, SIGHUP};
constexpr int kFaultSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP};

bool alternateStackInstalled = false;
bool interruptHandlersInstalled = false;
bool faultHandlersInstalled = false;
const PosixControlProgram* exitActionOwner = nullptr;
volatile sig_atomic_t faultDepth = 0;
// The must-complete depth, and the signal mask to go back to when the outermost section is
// left. Both are touched by the main program only, never by a handler.
std::uint32_t mustCompleteDepth = 0;
sigset_t maskBeforeMustComplete;

// Signals whose default neither ends nor stops the process need not wait; the processor's
// faults cannot wait (a fault held would come back at once, or hang), and SIGKILL and SIGSTOP
// cannot be held at all.
constexpr int kNeverHeldSignals[] = {SIGCHLD, SIGCONT, SIGURG, SIGWINCH, SIGKILL, SIGSTOP,
                                     SIGSEGV, SIGBUS,  SIGFPE, SIGILL,   SIGTRAP, SIGSYS};

// The digit's value, or -1 for a byte that is no hexadecimal digit.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// A maps line's address range "start-end", as much of it as `line` holds.
bool ParseRange(const char* line, std::size_t length, std::uintptr_t* start, std::uintptr_t* end) {
  std::uintptr_t* target = start;
  *start = *end = 0;
  for (std::size_t i = 0; i < length; ++i) {
    if (line[i] == '-' && target == start) {
      target = end;
      continue;
    }
    const int digit = HexDigit(line[i]);
    if (digit < 0) return target == end && i > 0;
    *target = *target * kHexBase + static_cast<std::uintptr_t>(digit);
  }
  return false;
}

// Ends the process as the signal's default action would, after the terminal is restored
// (unless the restoring is what keeps failing).
// In a handler.
[[noreturn]] void TakeDefaultAction(int signal, bool runExitAction = true) {
  if (runExitAction && exitActionOwner != nullptr && exitActionOwner->ExitAction() != nullptr) {
    exitActionOwner->ExitAction()();
  }
  struct sigaction defaultAction = {};
  defaultAction.sa_handler = SIG_DFL;
  sigemptyset(&defaultAction.sa_mask);
  sigaction(signal, &defaultAction, nullptr);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, signal);
  sigprocmask(SIG_UNBLOCK, &only, nullptr);
  raise(signal);
  // A signal whose default is to be ignored (none of ours) would land here.
  _exit(128 + signal);
}

// In a handler.
void OnInterruptSignal(int signal, siginfo_t* /*info*/, void* ucontext) {
  const int savedErrno = errno;
  ExceptionReportRecord report;
  if (!TranslateInterruptSignal(signal, ucontext, &report)) return;
  ContextRecord context{ucontext};
  if (DispatchException(&report, &context) != NO_ERROR) TakeDefaultAction(signal);
  errno = savedErrno;
}

// In a handler.
void OnFaultSignal(int signal, siginfo_t* info, void* ucontext) {
  const int savedErrno = errno;
  if (faultDepth >= kMaximumNestedFaults) TakeDefaultAction(signal, false);
  faultDepth = faultDepth + 1;
  ExceptionReportRecord report;
  // Only an access violation needs to know where the stack lies.
  const StackExtent stack =
      signal == SIGSEGV || signal == SIGBUS ? CurrentStackExtent() : StackExtent{};
  TranslateFaultSignal(signal, *info, ucontext, stack, &report);
  ContextRecord context{ucontext};
  if (DispatchException(&report, &context) != NO_ERROR) TakeDefaultAction(signal);
  faultDepth = faultDepth - 1;
  errno = savedErrno;
}

void InstallAlternateStack() {
  if (alternateStackInstalled) return;
  stack_t stack = {};
  stack.ss_sp = alternateStack;
  stack.ss_size = sizeof alternateStack;
  stack.ss_flags = 0;
  if (sigaltstack(&stack, nullptr) == 0) alternateStackInstalled = true;
}

void InstallHandler(int signal, void (*handler)(int, siginfo_t*, void*), const int* blocked,
                    std::size_t blockedCount, int extraFlags) {
  struct sigaction action = {};
  action.sa_sigaction = handler;
  action.sa_flags = SA_SIGINFO | SA_ONSTACK | extraFlags;
  sigemptyset(&action.sa_mask);
  for (std::size_t i = 0; i < blockedCount; ++i) sigaddset(&action.sa_mask, blocked[i]);
  sigaction(signal, &action, nullptr);
}

}  // namespace

// In a handler.
StackExtent CurrentStackExtent() {
  StackExtent stack;
  const int maps = open(kMemoryMaps, O_RDONLY | O_CLOEXEC);
  if (maps < 0) return stack;
  // Line by line through a small buffer: the range at a line's start, the name at its end.
  constexpr std::size_t kRangeRoom = 40;
  constexpr std::size_t kNameLength = sizeof kStackMappingName - 1;
  char chunk[1024];
  char range[kRangeRoom];
  char tail[kNameLength];
  std::size_t rangeLength = 0;
  std::size_t lineLength = 0;
  bool found = false;
  ssize_t count;
  while (!found && (count = read(maps, chunk, sizeof chunk)) > 0) {
    for (ssize_t i = 0; i < count && !found; ++i) {
      const char c = chunk[i];
      if (c != '\n') {
        if (rangeLength < kRangeRoom) range[rangeLength++] = c;
        tail[lineLength % kNameLength] = c;
        ++lineLength;
        continue;
      }
      bool isStack = lineLength >= kNameLength;
      for (std::size_t k = 0; isStack && k < kNameLength; ++k) {
        isStack = tail[(lineLength - kNameLength + k) % kNameLength] == kStackMappingName[k];
      }
      std::uintptr_t start, end;
      if (isStack && ParseRange(range, rangeLength, &start, &end)) {
        stack.lowest = start;
        stack.top = end;
        found = true;
      }
      rangeLength = lineLength = 0;
    }
  }
  close(maps);
  // A value the C library keeps from the program's start: no system call.
  const long pageSize = sysconf(_SC_PAGESIZE);
  if (pageSize > 0) stack.pageSize = static_cast<std::uintptr_t>(pageSize);
  rlimit limit;
  if (found && getrlimit(RLIMIT_STACK, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
    stack.limit = static_cast<std::uintptr_t>(limit.rlim_cur);
  }
  return stack;
}

sigset_t MustCompleteSignals() {
  sigset_t held;
  // Every signal the C library lets a program block, the real-time ones included.
  sigfillset(&held);
  for (int signal : kNeverHeldSignals) sigdelset(&held, signal);
  return held;
}

std::uint32_t EnterMustComplete() {
  if (mustCompleteDepth == 0) {
    const sigset_t held = MustCompleteSignals();
    sigprocmask(SIG_BLOCK, &held, &maskBeforeMustComplete);
  }
  return ++mustCompleteDepth;
}

void BlockSignalsForGood(const sigset_t& signals, sigset_t* previous) {
  sigprocmask(SIG_BLOCK, &signals, previous);
  if (mustCompleteDepth == 0) return;
  // The mask outside the section is the one to go back to, with these blocked as well.
  if (previous != nullptr) *previous = maskBeforeMustComplete;
  sigorset(&maskBeforeMustComplete, &maskBeforeMustComplete, &signals);
}

std::uint32_t ExitMustComplete() {
  if (mustCompleteDepth == 0) return 0;
  // Leaving the outermost section delivers what arrived inside it, before this returns: an
  // interrupt signal to its handler, any other by its default action.
  if (--mustCompleteDepth == 0) sigprocmask(SIG_SETMASK, &maskBeforeMustComplete, nullptr);
  return mustCompleteDepth;
}

void InstallInterruptSignalHandlers(const PosixControlProgram* controlProgram) {
  if (controlProgram != nullptr) exitActionOwner = controlProgram;
  if (interruptHandlersInstalled) return;
  interruptHandlersInstalled = true;
  InstallAlternateStack();
  // One interruption at a time: the others wait until the first is dismissed.
  for (int signal : kInterruptSignals) {
    InstallHandler(signal, OnInterruptSignal, kInterruptSignals, std::size(kInterruptSignals), 0);
  }
}

void InstallProcessorFaultHandlers() {
  if (faultHandlersInstalled) return;
  faultHandlersInstalled = true;
  InstallAlternateStack();
  // SA_NODEFER: a fault inside the handling reaches the handlers again (and the report in
  // progress keeps it from being shown twice) instead of killing the process outright.
  for (int signal : kFaultSignals) {
    InstallHandler(signal, OnFaultSignal, kInterruptSignals, std::size(kInterruptSignals),
                   SA_NODEFER);
  }
}

}  // namespace qort
