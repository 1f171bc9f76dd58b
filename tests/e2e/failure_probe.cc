// A test-only program on the same runtime as qort: it starts up as qort does (without the
// console's screen) and then fails in the way its first argument names, so that a test can
// watch the report, the exit code and the end from outside. Lines that fail carry a
// "probe:" marker that the tests look up.
//
//   qort_failure_probe [base] FAILURE [ARGUMENT [EXTRA]]
//
// "base" stops the start-up before the exception layer is installed. "signal NAME held"
// (Win32) sends the console's event inside a must-complete section, which holds it until the
// section ends ("held-running", "held-nested": see GenerateHeldControlEvent); "signal CLOSE"
// calls the control handler as the console's close does; "signal INT ignored" sends Ctrl-C
// to a probe started with it ignored, then Ctrl-Break.
#if !defined(_WIN32)
#include <signal.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>
#endif

#include <cstdlib>
#include <cstring>
#include <limits>
#include <string_view>

#include "console/break_check.h"
#include "console/program_start.h"
#include "lifecycle/exception_report.h"
#include "lifecycle/protected_block.h"
#include "lifecycle/termination.h"
#include "platform/native_control_program.h"
#include "services/file_variable.h"
#include "tests/support/forwarding_control_program.h"
#if defined(_WIN32)
#include "platform/win32/win32_signals.h"
// After the platform's headers: <windows.h> defines NO_ERROR as a macro of the same value.
#include <windows.h>
#else
#include "platform/posix/posix_signals.h"
#endif

// The processor's breakpoint instruction, where the probe knows it.
#if defined(__x86_64__) || defined(__i386__)
#define PROBE_BREAKPOINT_INSTRUCTION "int3"
#elif defined(__aarch64__)
#define PROBE_BREAKPOINT_INSTRUCTION "brk #0"
#elif defined(__arm__)
#define PROBE_BREAKPOINT_INSTRUCTION "bkpt #0"
#elif defined(__mips__)
#define PROBE_BREAKPOINT_INSTRUCTION "break"
#elif defined(__powerpc64__)
#define PROBE_BREAKPOINT_INSTRUCTION "trap"
#elif defined(__riscv)
#define PROBE_BREAKPOINT_INSTRUCTION "ebreak"
#endif

namespace {

using qort::ApiRet;

using qort::NativeControlProgram;

#if !defined(_WIN32)
constexpr rlim_t kSmallStack = 1024 * 1024;
constexpr std::uintptr_t kGuardAreaDepth = 64 * 1024;
// Where the bus fault's page is mapped, so that the report names a known address: free on
// every processor (ppc64el's programs start at 0x10000000).
constexpr std::uintptr_t kBusFaultAddress = 0x30000000;
#endif

// Writes straight to a handle, past every file record. Never inlined, so that the code after
// a failing call belongs to the caller's own next line.
[[gnu::noinline]] void Say(qort::HFile handle, std::string_view text) {
  std::uint32_t written = 0;
  qort::DosWrite(handle, text.data(), static_cast<std::uint32_t>(text.size()), &written);
}

void SayIoResult(std::string_view hook) {
  Say(1, hook);
  Say(1, qort::IoResult == 0 ? " IoResult=0\r\n" : " IoResult pending\r\n");
}
void FirstAddedHook() {
  SayIoResult("first hook");
}
void SecondAddedHook() {
  SayIoResult("second hook");
}

void RestoreTerminalStandIn() {
  constexpr char kText[] = "exit action\r\n";
#if defined(_WIN32)
  DWORD written = 0;
  WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), kText, sizeof kText - 1, &written, nullptr);
#else
  (void)!write(1, kText, sizeof kText - 1);
#endif
}

// The control program of the real program, whose report write fails once: the report's
// bytes go out, and then the write itself faults, inside the report.
class FaultingReportControlProgram final : public qort::ForwardingControlProgram {
 public:
  using ForwardingControlProgram::ForwardingControlProgram;
  bool Faulted() const { return faulted_; }

  ApiRet DosWrite(qort::HFile h, const void* b, std::uint32_t c, std::uint32_t* w) override {
    const ApiRet result = real_.DosWrite(h, b, c, w);
    if (qort::ReportInProgress && !faulted_) {
      faulted_ = true;
      volatile int* volatile nowhere = nullptr;
      *nowhere = 1;
    }
    return result;
  }

 private:
  bool faulted_ = false;
};

FaultingReportControlProgram* faultingReport = nullptr;

void SayWhetherFaulted() {
  Say(1, faultingReport != nullptr && faultingReport->Faulted() ? "the report's write faulted\r\n"
                                                                : "no fault\r\n");
}

#if defined(_WIN32)
// The console's control event, typed at a console of the probe's own. The handler runs on
// another thread; the probe keeps running its own code until the event has been handled.
volatile bool breakChecked = false;
bool NoteBreakCheck() {
  breakChecked = true;
  return false;
}

// Long enough for a machine under load; the waits end as soon as the event has arrived.
constexpr ULONGLONG kPatience = 30000;

// A console of the probe's own, so that the event reaches no other process; the standard
// handles stay where the test put them.
void SendControlEventToOwnConsole(DWORD event) {
  const HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
  const HANDLE error = GetStdHandle(STD_ERROR_HANDLE);
  FreeConsole();
  AllocConsole();
  SetStdHandle(STD_OUTPUT_HANDLE, output);
  SetStdHandle(STD_ERROR_HANDLE, error);
  GenerateConsoleCtrlEvent(event, 0);
}

// How long a Ctrl-C that is not ignored takes at most to arrive, by far.
constexpr ULONGLONG kArrival = 1000;

// Runs the program's own code, no system call, for `milliseconds`.
void RunOwnCode(ULONGLONG milliseconds) {
  const ULONGLONG deadline = GetTickCount64() + milliseconds;
  while (GetTickCount64() < deadline) continue;
}

DWORD WINAPI CallControlHandler(void* event) {
  qort::HandleConsoleControlEvent(static_cast<DWORD>(reinterpret_cast<std::uintptr_t>(event)));
  return 0;
}

// Ctrl-Break (which wine's consoles do not generate) and the console's close (which no
// console sends to one program alone): the handler is called as the system calls it, on a
// thread of its own.
void CallControlHandlerOnItsThread(DWORD event) {
  const HANDLE thread = CreateThread(nullptr, 0, CallControlHandler,
                                     reinterpret_cast<void*>(std::uintptr_t{event}), 0, nullptr);
  if (thread != nullptr) CloseHandle(thread);
}

void GenerateControlEvent(DWORD event) {
  qort::PreviousBreakCheck = NoteBreakCheck;
  if (event != CTRL_C_EVENT) {
    CallControlHandlerOnItsThread(event);
  } else {
    SendControlEventToOwnConsole(event);
  }
  const ULONGLONG deadline = GetTickCount64() + kPatience;
  while (!breakChecked && GetTickCount64() < deadline) continue;  // probe: signal
}

// The event arrives inside a must-complete section, and comes when the section ends: `how`
// "held" waits for it alertably, "held-running" runs the program's own code meanwhile,
// "held-nested" waits in a section inside another and leaves both.
void GenerateHeldControlEvent(DWORD event, std::string_view how) {
  std::uint32_t nesting = 0;
  qort::DosEnterMustComplete(&nesting);
  if (how == "held-nested") qort::DosEnterMustComplete(&nesting);
  SendControlEventToOwnConsole(event);
  if (how == "held-running") {
    RunOwnCode(kArrival);
  } else {
    // The event's handler also queues it to this thread for its alertable waits, where the
    // section holds it: the wait ends once it is here.
    SleepEx(static_cast<DWORD>(kPatience), TRUE);
  }
  if (how == "held-nested") {
    qort::DosExitMustComplete(&nesting);
    Say(1, "inner section left\r\n");
  }
  Say(1, "held\r\n");
  qort::DosExitMustComplete(&nesting);
}

// Started with Ctrl-C ignored: a Ctrl-C never arrives; a Ctrl-Break after it still does.
void GenerateIgnoredControlEvent() {
  SendControlEventToOwnConsole(CTRL_C_EVENT);
  RunOwnCode(kArrival);
  Say(1, "Ctrl-C ignored\r\n");
  GenerateControlEvent(CTRL_BREAK_EVENT);
}

// After a stack overflow, the main thread's stack has its guard page again.
char* volatile recursionStart = nullptr;
void SayWhetherStackGuarded() {
  MEMORY_BASIC_INFORMATION region;
  VirtualQuery(recursionStart, &region, sizeof region);
  void* const stack = region.AllocationBase;
  auto* address = static_cast<char*>(stack);
  bool guarded = false;
  while (address < recursionStart && VirtualQuery(address, &region, sizeof region) != 0 &&
         region.AllocationBase == stack) {
    guarded = guarded || (region.State == MEM_COMMIT && (region.Protect & PAGE_GUARD) != 0);
    address = static_cast<char*>(region.BaseAddress) + region.RegionSize;
  }
  Say(1, guarded ? "stack guarded\r\n" : "stack unguarded\r\n");
}
#endif

// After a failure that the processor does not trap (a division by zero on aarch64): the
// program goes on, says so and ends normally.
[[noreturn]] void WentOn() {
  Say(1, "went on\r\n");
  qort::EndProgram(0);
}

volatile int recursionLimit = 1 << 30;

[[gnu::noinline]] int Recurse(int depth) {  // probe: stack
  volatile char frame[512];
  frame[0] = static_cast<char>(depth);
  if (depth == recursionLimit) return 0;
  return Recurse(depth + 1) + frame[0];
}

volatile int oneInteger = 1;
volatile int zeroInteger = 0;
volatile double zeroDouble = 0.0;
char* volatile keptBlock = nullptr;

int Fail(std::string_view failure, const char* argument, const char* extra) {
  if (failure == "io") {
    // Text that waits in StandardOutput's buffer until the exit hooks close it.
    qort::WriteTextItem(qort::StandardOutput, "pending text\r\n", 0);
    qort::AddExitHook(FirstAddedHook);
    qort::AddExitHook(SecondAddedHook);
    qort::IoResult = std::atoi(argument);
    qort::CheckIoResult();  // probe: io
    Say(1, "not reached\r\n");
  } else if (failure == "read-nil") {
    volatile int* volatile nowhere = nullptr;
    return *nowhere;  // probe: read-nil
  } else if (failure == "write-nil") {
    volatile int* volatile nowhere = nullptr;
    *nowhere = 1;  // probe: write-nil
#if !defined(_WIN32)
  } else if (failure == "bus") {
    // A page of an empty file: reading it is a bus error, not a segmentation fault.
    const int file = memfd_create("qort-probe-bus", 0);
    void* wanted = reinterpret_cast<void*>(kBusFaultAddress);
    const auto pageSize = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    void* page = mmap(wanted, pageSize, PROT_READ, MAP_SHARED | MAP_FIXED_NOREPLACE, file, 0);
    if (file < 0 || page != wanted) {
      Say(2, "cannot map the page\n");
      return 0;
    }
    return *static_cast<volatile char*>(page);  // probe: bus
#endif
  } else if (failure == "int-div") {
    volatile int quotient = oneInteger / zeroInteger;  // probe: int-div
    (void)quotient;
    WentOn();
  } else if (failure == "float-div") {
    volatile double quotient = 1.0 / zeroDouble;  // probe: float-div
    (void)quotient;
    WentOn();
#if !defined(_WIN32)
  } else if (failure == "guard-area") {
    // A read in the guard area below the stack, which cannot grow there (its limit is what it
    // has), while the stack pointer stands far above it: a wild access, not an overflow.
    const qort::StackExtent stack = qort::CurrentStackExtent();
    if (stack.lowest == 0) {
      Say(2, "no stack extent\n");
      return 0;
    }
    const rlimit asItIs = {stack.top - stack.lowest, stack.top - stack.lowest};
    setrlimit(RLIMIT_STACK, &asItIs);
    return *reinterpret_cast<volatile char*>(stack.lowest - kGuardAreaDepth);  // probe: guard-area
#endif
  } else if (failure == "stack") {
#if defined(_WIN32)
    char here = 0;
    recursionStart = &here;
    qort::AddExitHook(SayWhetherStackGuarded);
#else
    const rlimit small = {kSmallStack, kSmallStack};
    setrlimit(RLIMIT_STACK, &small);
#endif
    return Recurse(0);
  } else if (failure == "illegal") {
    __builtin_trap();  // probe: illegal
#if defined(PROBE_BREAKPOINT_INSTRUCTION)
  } else if (failure == "breakpoint") {
    __asm__ volatile(PROBE_BREAKPOINT_INSTRUCTION);  // probe: breakpoint
#endif
  } else if (failure == "heap") {
    // More than any address space holds, on a 32-bit processor too.
    volatile std::size_t huge = std::numeric_limits<std::size_t>::max();
    keptBlock = new char[huge];  // probe: heap
  } else if (failure == "bad-free") {
    static char notFromTheHeap[16];
    char* volatile block = notFromTheHeap;
    free(block);  // probe: bad-free
    Say(1, "released\r\n");
  } else if (failure == "bad-realloc") {
    static char notFromTheHeap[16];
    char* volatile block = notFromTheHeap;
    keptBlock = static_cast<char*>(realloc(block, 64));  // probe: bad-realloc
    Say(1, "resized\r\n");
  } else if (failure == "signal") {
    qort::BreakCheckEnabled = std::string_view(extra) != "dismissed";
    const std::string_view name = argument;
#if defined(_WIN32)
    const DWORD event = name == "BREAK"   ? CTRL_BREAK_EVENT
                        : name == "CLOSE" ? CTRL_CLOSE_EVENT
                                          : CTRL_C_EVENT;
    const std::string_view how = extra;
    if (how.rfind("held", 0) == 0) {
      GenerateHeldControlEvent(event, how);
    } else if (how == "ignored") {
      GenerateIgnoredControlEvent();
    } else {
      GenerateControlEvent(event);
    }
#else
    raise(name == "QUIT" ? SIGQUIT : name == "TERM" ? SIGTERM : name == "HUP" ? SIGHUP : SIGINT);
#endif
    Say(1, "went on\r\n");
    qort::EndProgram(0);
  } else if (failure == "cleanup") {
    qort::AddExitHook(FirstAddedHook);
    qort::ProtectedBlock outer([] { Say(1, "outer clean-up\r\n"); });
    qort::ProtectedBlock inner([] { Say(1, "inner clean-up\r\n"); });
    volatile int* volatile nowhere = nullptr;
    *nowhere = 1;  // probe: cleanup
#if !defined(_WIN32)
  } else if (failure == "sent") {
    // A fault signal queued as another process would send it: a request, not a fault. With
    // "after a section", once a must-complete section has come and gone.
    if (std::string_view(extra) == "after a section") {
      std::uint32_t nesting = 0;
      qort::DosEnterMustComplete(&nesting);
      qort::DosExitMustComplete(&nesting);
    }
    sigval value = {};
    sigqueue(getpid(), std::string_view(argument) == "ILL" ? SIGILL : SIGSEGV, value);
    Say(1, "went on\r\n");
    qort::EndProgram(0);
  } else if (failure == "raised") {
    // A fault signal that the program raises itself, as the C library's division helpers
    // of some processors do: a fault.
    raise(SIGILL);
    Say(1, "went on\r\n");
    qort::EndProgram(0);
#endif
  }
  Say(2, "unknown failure\n");
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
#if defined(_WIN32)
  NativeControlProgram controlProgram(0, nullptr);  // Windows keeps the command line itself
#else
  NativeControlProgram controlProgram(argc, argv);
#endif
  FaultingReportControlProgram faultingControlProgram(controlProgram);
  controlProgram.SetExitAction(RestoreTerminalStandIn);
  int first = 1;
  const bool baseOnly = argc > first && std::string_view(argv[first]) == "base";
  if (baseOnly) ++first;
  const std::string_view failure = argc > first ? argv[first] : "";
  const char* argument = argc > first + 1 ? argv[first + 1] : "";
  const char* extra = argc > first + 2 ? argv[first + 2] : "";
  if (failure == "nested") faultingReport = &faultingControlProgram;
  qort::InstallControlProgram(faultingReport != nullptr
                                  ? static_cast<qort::ControlProgram*>(faultingReport)
                                  : &controlProgram);

  // The console's break handling, without its screen.
  qort::StartProgram(
      {.console = qort::ConsoleSteps::kBreakHandlingOnly, .exceptionLayer = !baseOnly});
  if (faultingReport != nullptr) qort::AddExitHook(SayWhetherFaulted);
  // "nested FAILURE ARGUMENT": that failure, whose report faults (by default a write of nil).
  if (failure == "nested" && *argument != '\0') return Fail(argument, extra, "");
  return Fail(failure == "nested" ? "write-nil" : failure, argument, extra);
}
