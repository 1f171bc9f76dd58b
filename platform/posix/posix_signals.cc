// POSIX signals as the program's system exceptions.
//
// What may run in a handler: OnInterruptSignal and OnFaultSignal, and what they call. That is
// the functions marked "In a handler" below, the reading of the context in machine_context.cc,
// the exception dispatch, the handlers registered on the thread's chain and the end of the
// program they lead to. All of it uses only fixed buffers and async-signal-safe calls:
// write(2), readlink(2), open(2)/read(2)/close(2) of /proc/self/maps, getrlimit(2),
// tcsetattr(3), sigaction(2), sigprocmask(2), getpid(2), setrlimit(2), raise(3), _exit(2). No
// allocation, no lock, no stdio. A signal can arrive in the middle of any code, the heap's and
// the C library's included, so nothing that such code might hold half-changed may be touched.
// The must-complete section is the main program's alone: it holds signals by the mask and
// never runs in a handler.
#include "platform/posix/posix_signals.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <ucontext.h>
#include <unistd.h>

#include <cstddef>
#include <cstring>

#include "platform/exception_dispatch.h"
#include "platform/must_complete_depth.h"
#include "platform/native_control_program.h"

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

// The C library's sigfillset and sigprocmask leave out the two signals it keeps for its
// threads (32 and 33), so the mask of a must-complete section is set by the system's own
// call, with the system's size of a signal set: its signals (64, or 127 on mips) in whole
// words of the set.
constexpr long kSignalSetWordBits = 8 * sizeof(unsigned long);
constexpr long kSystemSignalSetBytes =
    (_NSIG - 1 + kSignalSetWordBits - 1) / kSignalSetWordBits * sizeof(unsigned long);

bool alternateStackInstalled = false;
bool interruptHandlersInstalled = false;
bool faultHandlersInstalled = false;
const NativeControlProgram* exitActionOwner = nullptr;
volatile sig_atomic_t faultDepth = 0;
// The interrupt signal whose handling is under way: if it ends the program, the program ends
// by that signal. 0: none.
volatile sig_atomic_t interruptInHand = 0;
// The interrupt signals that were ignored when their handlers were installed (bit N-1 for
// signal N); and the interrupts that came while their handlers were being installed, before
// it was known whether they are to be taken.
volatile sig_atomic_t ignoredAtStart = 0;
volatile sig_atomic_t interruptHandlersInstalling = 0;
volatile sig_atomic_t interruptsDuringInstalling = 0;
// The must-complete depth, and the signal mask to go back to when the outermost section is
// left. Both are touched by the main program only, never by a handler.
MustCompleteDepth<std::uint32_t> mustComplete;
sigset_t maskBeforeMustComplete;
// Whether a must-complete section is open, for the fault handler; and a fault signal that
// another process sent inside it (it cannot be held by the mask), to act once it is left.
volatile sig_atomic_t sentFaultsWait = 0;
volatile sig_atomic_t sentFaultWaiting = 0;

// Signals whose default neither ends nor stops the process need not wait; the processor's
// faults cannot wait (a fault held would come back at once, or hang), and SIGKILL and SIGSTOP
// cannot be held at all.
constexpr int kNeverHeldSignals[] = {SIGCHLD, SIGCONT, SIGURG, SIGWINCH, SIGKILL, SIGSTOP,
                                     SIGSEGV, SIGBUS,  SIGFPE, SIGILL,   SIGTRAP};

sig_atomic_t SignalBit(int signal) {
  return static_cast<sig_atomic_t>(1u << (signal - 1));
}
bool WasIgnoredAtStart(int signal) {
  return (ignoredAtStart & SignalBit(signal)) != 0;
}

// A signal's bit in a set as the system counts them, the C library's reserved ones too.
constexpr void AddAnySignal(sigset_t* set, int signal) {
  set->__val[(signal - 1) / kSignalSetWordBits] |= 1ul << ((signal - 1) % kSignalSetWordBits);
}
constexpr void RemoveAnySignal(sigset_t* set, int signal) {
  set->__val[(signal - 1) / kSignalSetWordBits] &= ~(1ul << ((signal - 1) % kSignalSetWordBits));
}

// The sets are made by the compiler: building them with sigaddset at every start costs as
// much as a fifth of what the program adds to the system's own start.
template <std::size_t N>
constexpr sigset_t SignalSetOf(const int (&signals)[N]) {
  sigset_t set{};
  for (int signal : signals) AddAnySignal(&set, signal);
  return set;
}
constexpr sigset_t kInterruptSignalSet = SignalSetOf(kInterruptSignals);
// Every signal of the system's set but those that never wait.
constexpr sigset_t HeldInMustComplete() {
  sigset_t set{};
  for (long signal = 1; signal <= 8 * kSystemSignalSetBytes; ++signal) {
    AddAnySignal(&set, static_cast<int>(signal));
  }
  for (int signal : kNeverHeldSignals) RemoveAnySignal(&set, signal);
  return set;
}
constexpr sigset_t kHeldInMustComplete = HeldInMustComplete();

void SetSignalMask(int how, const sigset_t* set, sigset_t* previous) {
  syscall(SYS_rt_sigprocmask, how, set, previous, kSystemSignalSetBytes);
}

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
// (unless the restoring is what keeps failing), and with no core file: one would land in the
// working directory, a spool directory as like as not.
// In a handler.
[[noreturn]] void TakeDefaultAction(int signal, bool runExitAction = true) {
  if (runExitAction && exitActionOwner != nullptr && exitActionOwner->ExitAction() != nullptr) {
    exitActionOwner->ExitAction()();
  }
  const rlimit noCore = {0, 0};
  setrlimit(RLIMIT_CORE, &noCore);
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
  if (interruptHandlersInstalling != 0) {
    // Whether the caller ignores it is not known yet: it acts once that is.
    interruptsDuringInstalling = interruptsDuringInstalling | SignalBit(signal);
    return;
  }
  ExceptionReportRecord report;
  if (!TranslateInterruptSignal(signal, ucontext, &report)) return;
  ContextRecord context{ucontext};
  const sig_atomic_t outer = interruptInHand;
  interruptInHand = signal;
  if (DispatchException(&report, &context) != NO_ERROR) TakeDefaultAction(signal);
  interruptInHand = outer;
  errno = savedErrno;
}

// In a handler.
void OnFaultSignal(int signal, siginfo_t* info, void* ucontext) {
  const int savedErrno = errno;
  if (!RaisedByTheProgram(*info, ucontext)) {
    // A request like any other, and no fault to report: held inside a must-complete section,
    // else the end of the program.
    if (sentFaultsWait == 0) TakeDefaultAction(signal);
    sentFaultWaiting = signal;
    errno = savedErrno;
    return;
  }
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

// Installs the handler, with the interrupt signals held while it runs; `before`, when given,
// gets the disposition it replaces (the one call tells it, at no cost of its own).
void InstallHandler(int signal, void (*handler)(int, siginfo_t*, void*), int extraFlags,
                    struct sigaction* before = nullptr) {
  struct sigaction action = {};
  action.sa_sigaction = handler;
  action.sa_flags = SA_SIGINFO | SA_ONSTACK | extraFlags;
  action.sa_mask = kInterruptSignalSet;
  sigaction(signal, &action, before);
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

std::uint32_t EnterMustComplete() {
  return mustComplete.Enter([] {
    // The system fills its signals' bits; the rest stay empty, as static storage starts.
    SetSignalMask(SIG_BLOCK, &kHeldInMustComplete, &maskBeforeMustComplete);
    sentFaultsWait = 1;
  });
}

void BlockSignalsForGood(const sigset_t& signals, sigset_t* previous) {
  sigprocmask(SIG_BLOCK, &signals, previous);
  if (!mustComplete.Open()) return;
  // The mask outside the section is the one to go back to, with these blocked as well.
  if (previous != nullptr) *previous = maskBeforeMustComplete;
  sigorset(&maskBeforeMustComplete, &maskBeforeMustComplete, &signals);
}

std::uint32_t ExitMustComplete() {
  // Leaving the outermost section delivers what arrived inside it, before this returns: an
  // interrupt signal to its handler, any other by its default action, a fault signal that
  // another process sent as well.
  return mustComplete.Exit([] {
    sentFaultsWait = 0;
    SetSignalMask(SIG_SETMASK, &maskBeforeMustComplete, nullptr);
    if (sentFaultWaiting != 0) TakeDefaultAction(sentFaultWaiting);
  });
}

// In a handler.
[[noreturn]] void EndProcess(std::uint32_t code) {
  // The exit action has run: the program's own end.
  if (interruptInHand != 0 && faultDepth == 0) TakeDefaultAction(interruptInHand, false);
  _exit(static_cast<int>(code));
}

void InstallInterruptHandlers(const NativeControlProgram* controlProgram) {
  if (controlProgram != nullptr) exitActionOwner = controlProgram;
  if (interruptHandlersInstalled) return;
  interruptHandlersInstalled = true;
  InstallAlternateStack();
  // One interruption at a time: the others wait until the first is dismissed. What the caller
  // ignores (nohup, a script's background job) stays ignored.
  interruptHandlersInstalling = 1;
  for (int signal : kInterruptSignals) {
    struct sigaction before;  // filled by the call
    before.sa_handler = SIG_DFL;
    before.sa_flags = 0;
    InstallHandler(signal, OnInterruptSignal, 0, &before);
    if ((before.sa_flags & SA_SIGINFO) == 0 && before.sa_handler == SIG_IGN) {
      ignoredAtStart = ignoredAtStart | SignalBit(signal);
      struct sigaction ignore = {};
      ignore.sa_handler = SIG_IGN;
      sigemptyset(&ignore.sa_mask);
      sigaction(signal, &ignore, nullptr);
    }
  }
  interruptHandlersInstalling = 0;
  for (int signal : kInterruptSignals) {
    if ((interruptsDuringInstalling & SignalBit(signal)) != 0 && !WasIgnoredAtStart(signal)) {
      raise(signal);
    }
  }
  interruptsDuringInstalling = 0;
}

void InstallProcessorFaultHandlers() {
  if (faultHandlersInstalled) return;
  faultHandlersInstalled = true;
  InstallAlternateStack();
  // SA_NODEFER: a fault inside the handling reaches the handlers again (and the report in
  // progress keeps it from being shown twice) instead of killing the process outright.
  // A fault signal ignored at start still reports a fault (the system would end the program
  // without a word); one that another process sends ends the program all the same: reading
  // the disposition would cost every run for a caller that ignores SIGSEGV.
  for (int signal : kFaultSignals) {
    InstallHandler(signal, OnFaultSignal, SA_NODEFER);
  }
}

}  // namespace qort
