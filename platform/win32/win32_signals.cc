// Console control events and processor faults as the program's system exceptions.
//
// What may run where, and why. The system calls OnControlEvent on a thread of its own. It
// does nothing but hand the signal to the main thread and wait: by an APC for an alertable
// wait, or by turning the main thread aside while it runs the program's own code, which takes
// no locks. The signal's dispatch, the report and the end of the program then run on the main
// thread as though the interrupted code had called them. An end during that dispatch is the
// signal's own (EndProcess: one load). A signal held by a must-complete section waits in
// pendingSignal, on every path to the main thread, until the outermost section is left.
// OnVectoredException runs on the faulting thread with almost no stack left: it copies the
// fault and leaves for the static fault stack (LeaveForFaultStack), where the dispatch runs.
// The dispatch and the end use fixed buffers and the system's calls only, no allocation: a
// fault may strike inside the heap. The functions marked "In a handler" run on these paths.
#include "platform/win32/win32_signals.h"

#include <windows.h>

#include <atomic>
#include <cstddef>
#include <cstring>

#include "platform/exception_dispatch.h"
#include "platform/must_complete_depth.h"
#include "platform/native_control_program.h"

// The program's own image, as the linker places it.
extern "C" IMAGE_DOS_HEADER __ImageBase;

namespace qort {
namespace {

// Room for the whole end of the program (the report, the exit hooks, the console's last
// output), which runs on this stack when a fault ends the process. Static: nothing is
// allocated at start-up, and untouched pages cost nothing.
constexpr std::size_t kFaultStackSize = 128 * 1024;
alignas(64) char faultStack[kFaultStackSize];

// What the system keeps free below a stack overflow for its handling: the vectored handler
// only copies the fault and leaves for the fault stack.
constexpr ULONG kStackGuarantee = 16 * 1024;

// A fault inside the handling of a fault comes back here; past this depth the handling
// itself is broken and the system ends the process.
constexpr int kMaximumNestedFaults = 4;

// Space left untouched below an interrupted stack pointer before a frame is put there.
constexpr std::uintptr_t kStackMargin = 256;
// Space left below the handler of a nested fault for the system's return from it.
constexpr std::uintptr_t kNestedFaultMargin = 8 * 1024;
constexpr std::uintptr_t kStackAlignment = 16;

// How often the control handler looks whether the main thread runs in the program's code.
constexpr DWORD kSignalPollMilliseconds = 5;

// How a console control event that nothing takes ends the process, as the system would.
constexpr UINT kControlCExitCode = 0xC000013A;  // STATUS_CONTROL_C_EXIT

// The numbers of the program's reports for the system's own codes of the same meaning.
struct StatusMapping {
  DWORD status;
  std::uint32_t exceptionNumber;
};
constexpr DWORD kStatusFloatMultipleFaults = 0xC00002B4;
constexpr DWORD kStatusFloatMultipleTraps = 0xC00002B5;
constexpr StatusMapping kStatusMappings[] = {
    {EXCEPTION_ACCESS_VIOLATION, XCPT_ACCESS_VIOLATION},
    {EXCEPTION_IN_PAGE_ERROR, XCPT_ACCESS_VIOLATION},
    {EXCEPTION_INT_DIVIDE_BY_ZERO, XCPT_INTEGER_DIVIDE_BY_ZERO},
    {EXCEPTION_INT_OVERFLOW, XCPT_INTEGER_OVERFLOW},
    {EXCEPTION_ARRAY_BOUNDS_EXCEEDED, XCPT_ARRAY_BOUNDS_EXCEEDED},
    {EXCEPTION_FLT_DIVIDE_BY_ZERO, XCPT_FLOAT_DIVIDE_BY_ZERO},
    {EXCEPTION_FLT_OVERFLOW, XCPT_FLOAT_OVERFLOW},
    {EXCEPTION_FLT_UNDERFLOW, XCPT_FLOAT_UNDERFLOW},
    {EXCEPTION_FLT_INEXACT_RESULT, XCPT_FLOAT_INEXACT_RESULT},
    {EXCEPTION_FLT_INVALID_OPERATION, XCPT_FLOAT_INVALID_OPERATION},
    {EXCEPTION_FLT_DENORMAL_OPERAND, XCPT_FLOAT_DENORMAL_OPERAND},
    {EXCEPTION_FLT_STACK_CHECK, XCPT_FLOAT_STACK_CHECK},
    {kStatusFloatMultipleFaults, XCPT_FLOAT_INVALID_OPERATION},
    {kStatusFloatMultipleTraps, XCPT_FLOAT_INVALID_OPERATION},
    {EXCEPTION_ILLEGAL_INSTRUCTION, XCPT_ILLEGAL_INSTRUCTION},
    {EXCEPTION_PRIV_INSTRUCTION, XCPT_PRIVILEGED_INSTRUCTION},
    {EXCEPTION_STACK_OVERFLOW, XCPT_UNABLE_TO_GROW_STACK},
    // A breakpoint instruction of the program's own: a debugger, when one is attached, sees
    // it first.
    {EXCEPTION_BREAKPOINT, XCPT_BREAKPOINT},
};

// ExceptionInformation[0] of an access violation.
constexpr ULONG_PTR kAccessRead = 0;
constexpr ULONG_PTR kAccessWrite = 1;

struct CodeRange {
  std::uintptr_t start = 0;
  std::uintptr_t end = 0;
  bool Holds(std::uintptr_t address) const { return start <= address && address < end; }
};

CodeRange ProgramCode() {
  const auto base = reinterpret_cast<std::uintptr_t>(&__ImageBase);
  const auto* headers = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + __ImageBase.e_lfanew);
  CodeRange code;
  code.start = base + headers->OptionalHeader.BaseOfCode;
  code.end = code.start + headers->OptionalHeader.SizeOfCode;
  return code;
}

std::uintptr_t AlignDown(std::uintptr_t value, std::uintptr_t alignment) {
  return value & ~(alignment - 1);
}

// ---- The processor's state: where a thread is, and how it is turned aside --------------

// What GetThreadContext reads and a resumed context puts back: the registers, the x87 unit and,
// on x86-64 within the floating-point state, on i386 apart from it, the SSE registers.
#if defined(__x86_64__)
constexpr DWORD kWholeContext = CONTEXT_FULL | CONTEXT_FLOATING_POINT;
#elif defined(__i386__)
constexpr DWORD kWholeContext = CONTEXT_FULL | CONTEXT_FLOATING_POINT | CONTEXT_EXTENDED_REGISTERS;
#else
#error "no processor context for this processor"
#endif

// In a handler.
std::uintptr_t InstructionPointer(const CONTEXT& context) {
#if defined(__x86_64__)
  return static_cast<std::uintptr_t>(context.Rip);
#else
  return static_cast<std::uintptr_t>(context.Eip);
#endif
}

// In a handler.
std::uintptr_t StackPointer(const CONTEXT& context) {
#if defined(__x86_64__)
  return static_cast<std::uintptr_t>(context.Rsp);
#else
  return static_cast<std::uintptr_t>(context.Esp);
#endif
}

// Sets `context` to call `function(argument)` with its stack below `frameStart`, aligned as just
// after a call, from nowhere: the return address is 0, as the function never returns.
// In a handler.
template <typename Argument>
void CallFromContext(CONTEXT& context, void (*function)(Argument*), Argument* argument,
                     std::uintptr_t frameStart) {
  const std::uintptr_t aligned = AlignDown(frameStart, kStackAlignment);
#if defined(__x86_64__)
  // The argument goes in rcx, with the four argument slots that every call leaves above its
  // return address.
  constexpr std::uintptr_t kArgumentHomeSpace = 32;
  const std::uintptr_t stackPointer = aligned - kArgumentHomeSpace - sizeof(void*);
  *reinterpret_cast<std::uintptr_t*>(stackPointer) = 0;
  context.Rsp = stackPointer;
  context.Rip = reinterpret_cast<std::uintptr_t>(function);
  context.Rcx = reinterpret_cast<std::uintptr_t>(argument);
#else
  // The argument goes on the stack, just above the return address, at an aligned slot.
  const std::uintptr_t argumentSlot = aligned - kStackAlignment;
  const std::uintptr_t stackPointer = argumentSlot - sizeof(void*);
  *reinterpret_cast<Argument**>(argumentSlot) = argument;
  *reinterpret_cast<std::uintptr_t*>(stackPointer) = 0;
  context.Esp = static_cast<DWORD>(stackPointer);
  context.Eip = static_cast<DWORD>(reinterpret_cast<std::uintptr_t>(function));
#endif
}

#if defined(__i386__)
// The system's call that resumes a context; 32-bit Windows has no RtlRestoreContext. Looked up
// when the handlers are installed, so that the program imports nothing more.
using ContinueFunction = LONG(NTAPI*)(CONTEXT* context, BOOLEAN alert);
ContinueFunction continueContext = nullptr;
#endif

// Puts the thread back into `context`.
// In a handler.
[[noreturn]] void ResumeContext(CONTEXT* context) {
#if defined(__x86_64__)
  RtlRestoreContext(context, nullptr);
#else
  if (continueContext != nullptr) continueContext(context, FALSE);
#endif
  for (;;) Sleep(INFINITE);
}

// ---- Processor faults ----------------------------------------------------------------

struct FaultFrame {
  CONTEXT context;  // the processor state at the fault
  ExceptionReportRecord report;
  DWORD status;  // the system's code, the exit code when nothing takes the fault
};

bool faultHandlersInstalled = false;
CodeRange programCode;
std::atomic<int> faultDepth{0};
// Set while a fault is being handled: a console control event then waits, as the fault's
// end will end the process.
std::atomic<bool> faultInProgress{false};

// A stack overflow leaves the thread's stack without a guard page. It gets one back below the
// interrupted frame, as the system keeps one, or, when the overflow left no page there (wine
// commits the whole stack and stops at its last page), on the lowest page the thread may use,
// so that a second overflow is caught as the first was.
void RestoreStackGuard(std::uintptr_t stackPointer) {
  MEMORY_BASIC_INFORMATION region;
  if (VirtualQuery(reinterpret_cast<void*>(stackPointer), &region, sizeof region) == 0) return;
  SYSTEM_INFO system;
  GetSystemInfo(&system);
  const std::uintptr_t page = system.dwPageSize;
  // The stack's lowest page stays as the system keeps it: its last line.
  const std::uintptr_t lowestUsable =
      reinterpret_cast<std::uintptr_t>(region.AllocationBase) + page;
  const std::uintptr_t below = AlignDown(stackPointer, page) - page;
  void* guard = reinterpret_cast<void*>(below >= lowestUsable ? below : lowestUsable);
  if (VirtualAlloc(guard, page, MEM_COMMIT, PAGE_READWRITE) == nullptr) return;
  DWORD previous = 0;
  VirtualProtect(guard, page, PAGE_READWRITE | PAGE_GUARD, &previous);
}

// Runs on the fault stack: the thread's own stack keeps every frame of the fault, the
// registrations of protected blocks included, and a stack overflow has no room left there.
[[noreturn]] void DispatchFaultOnFaultStack(FaultFrame* frame) {
  if (frame->report.ExceptionNum == XCPT_UNABLE_TO_GROW_STACK) {
    RestoreStackGuard(StackPointer(frame->context));
  }
  ContextRecord context{&frame->context};
  DispatchException(&frame->report, &context);
  // No handler took the fault (a fault cannot be dismissed): the end the system gives it.
  TerminateProcess(GetCurrentProcess(), frame->status);
  for (;;) Sleep(INFINITE);
}

bool OnFaultStack(std::uintptr_t stackPointer) {
  const auto start = reinterpret_cast<std::uintptr_t>(faultStack);
  return start <= stackPointer && stackPointer < start + kFaultStackSize;
}

// Turns the faulting thread aside to the fault's dispatch on the fault stack. Almost no stack
// may be left here: this copies the fault and nothing more.
// In a handler.
LONG LeaveForFaultStack(EXCEPTION_POINTERS* pointers, const ExceptionReportRecord& report) {
  if (faultDepth.fetch_add(1) >= kMaximumNestedFaults) return EXCEPTION_CONTINUE_SEARCH;
  faultInProgress.store(true);
  CONTEXT* context = pointers->ContextRecord;
  // A fault inside the handling of one goes below the frames of that handling, as nested
  // signals do on an alternate stack, and below the system's dispatch of it, which runs
  // there too and still has to resume the thread.
  const auto here = reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0));
  const std::uintptr_t top = OnFaultStack(here)
                                 ? here - kNestedFaultMargin
                                 : reinterpret_cast<std::uintptr_t>(faultStack) + kFaultStackSize;
  const std::uintptr_t frameAddress = AlignDown(top - sizeof(FaultFrame), alignof(FaultFrame));
  if (!OnFaultStack(frameAddress)) return EXCEPTION_CONTINUE_SEARCH;
  auto* frame = reinterpret_cast<FaultFrame*>(frameAddress);
  std::memcpy(&frame->context, context, sizeof(CONTEXT));
  frame->report = report;
  frame->status = pointers->ExceptionRecord->ExceptionCode;
  CallFromContext(*context, &DispatchFaultOnFaultStack, frame, frameAddress);
  return EXCEPTION_CONTINUE_EXECUTION;
}

// First in line for every exception: the faults of the program's own code, and a stack
// overflow anywhere. Everything else (the language's own exceptions, faults that the
// system's code handles itself) goes on to the system's frame-based handlers.
// In a handler.
LONG CALLBACK OnVectoredException(EXCEPTION_POINTERS* pointers) {
  const EXCEPTION_RECORD& record = *pointers->ExceptionRecord;
  const auto address = reinterpret_cast<std::uintptr_t>(record.ExceptionAddress);
  if (record.ExceptionCode != EXCEPTION_STACK_OVERFLOW && !programCode.Holds(address)) {
    return EXCEPTION_CONTINUE_SEARCH;
  }
  ExceptionReportRecord report;
  if (!TranslateStructuredException(record, &report)) return EXCEPTION_CONTINUE_SEARCH;
  return LeaveForFaultStack(pointers, report);
}

// Last in line: a fault that no frame of the system's code handled.
// In a handler.
LONG WINAPI OnUnhandledException(EXCEPTION_POINTERS* pointers) {
  ExceptionReportRecord report;
  if (!TranslateStructuredException(*pointers->ExceptionRecord, &report)) {
    return EXCEPTION_CONTINUE_SEARCH;
  }
  return LeaveForFaultStack(pointers, report);
}

// ---- Console control events ----------------------------------------------------------

struct SignalFrame {
  CONTEXT context;  // where the main thread was turned aside
  std::uintptr_t signal;
};

bool breakHandlersInstalled = false;
const NativeControlProgram* exitActionOwner = nullptr;
HANDLE mainThread = nullptr;
// The signal waiting for the main thread, 0 for none; whoever exchanges it for 0 delivers it.
std::atomic<std::uintptr_t> pendingSignal{0};
// Set by the main thread when a handler dismissed the delivered signal.
HANDLE signalDismissed = nullptr;
// Inside a must-complete section a signal waits: the main thread takes it when it leaves.
MustCompleteDepth<std::atomic<std::uint32_t>> mustComplete;
// One control event at a time: the others wait until the first is dismissed.
SRWLOCK deliveryLock = SRWLOCK_INIT;
// The signal whose dispatch is under way, 0 for none: an end of the program meanwhile is the
// end that signal gives.
std::atomic<std::uintptr_t> signalInDispatch{0};

// Offers the signal to the main thread's handlers; comes back only when one dismissed it.
// In a handler.
void DispatchSignal(std::uintptr_t signal, std::uintptr_t address, CONTEXT* processor) {
  ExceptionReportRecord report{};
  report.ExceptionNum = XCPT_SIGNAL;
  report.ExceptionAddress = address;
  report.cParameters = 1;
  report.ExceptionInfo[0] = signal;
  ContextRecord context{processor};
  signalInDispatch.store(signal);
  if (DispatchException(&report, &context) != NO_ERROR) {
    if (exitActionOwner != nullptr && exitActionOwner->ExitAction() != nullptr) {
      exitActionOwner->ExitAction()();
    }
    ExitProcess(kControlCExitCode);
  }
  signalInDispatch.store(0);
  SetEvent(signalDismissed);
}

// The main thread, turned aside: the signal's dispatch, then back to where it was.
[[noreturn]] void DispatchSignalOnMainThread(SignalFrame* frame) {
  DispatchSignal(frame->signal, InstructionPointer(frame->context), &frame->context);
  ResumeContext(&frame->context);
}

// The main thread, in an alertable wait.
// In a handler.
void CALLBACK DeliverSignalInWait(ULONG_PTR /*unused*/) {
  if (mustComplete.Open()) return;
  const std::uintptr_t signal = pendingSignal.exchange(0);
  if (signal == 0) return;
  DispatchSignal(signal, reinterpret_cast<std::uintptr_t>(__builtin_return_address(0)), nullptr);
}

// Turns the main thread aside when it is running in the program's own code; the program takes
// no locks there, so the signal's dispatch can run as though the interrupted code had called
// it. Gives true when the signal is on its way.
// In a handler.
bool TurnMainThreadAside() {
  if (SuspendThread(mainThread) == static_cast<DWORD>(-1)) return false;
  bool delivered = false;
  CONTEXT context;
  context.ContextFlags = kWholeContext;
  if (!faultInProgress.load() && !mustComplete.Open() && GetThreadContext(mainThread, &context) &&
      programCode.Holds(InstructionPointer(context))) {
    const std::uintptr_t signal = pendingSignal.exchange(0);
    if (signal != 0) {
      const std::uintptr_t frameAddress = AlignDown(
          StackPointer(context) - kStackMargin - sizeof(SignalFrame), alignof(SignalFrame));
      auto* frame = reinterpret_cast<SignalFrame*>(frameAddress);
      std::memcpy(&frame->context, &context, sizeof context);
      frame->signal = signal;
      CallFromContext(context, &DispatchSignalOnMainThread, frame, frameAddress);
      delivered = SetThreadContext(mainThread, &context) != 0;
      if (!delivered) pendingSignal.store(signal);
    }
  }
  ResumeThread(mainThread);
  return delivered || pendingSignal.load() == 0;
}

// The system calls this on a thread of its own for each control event.
// In a handler.
BOOL WINAPI OnControlEvent(DWORD event) {
  const std::uintptr_t signal = SignalOfControlEvent(event);
  if (signal == 0) return FALSE;
  AcquireSRWLockExclusive(&deliveryLock);
  ResetEvent(signalDismissed);
  pendingSignal.store(signal);
  QueueUserAPC(DeliverSignalInWait, mainThread, 0);
  // Until the main thread has it: in an alertable wait (the APC) or in the program's code.
  while (pendingSignal.load() != 0) {
    if (TurnMainThreadAside()) break;
    if (WaitForSingleObject(signalDismissed, kSignalPollMilliseconds) == WAIT_OBJECT_0) break;
  }
  // The signal ends the process unless a handler dismisses it.
  WaitForSingleObject(signalDismissed, INFINITE);
  ReleaseSRWLockExclusive(&deliveryLock);
  return TRUE;
}

}  // namespace

std::uint32_t ExceptionNumberOfStatus(std::uint32_t status) {
  for (const StatusMapping& mapping : kStatusMappings) {
    if (mapping.status == status) return mapping.exceptionNumber;
  }
  return 0;
}

bool TranslateStructuredException(const EXCEPTION_RECORD& record, ExceptionReportRecord* report) {
  const std::uint32_t number = ExceptionNumberOfStatus(record.ExceptionCode);
  if (number == 0) return false;
  *report = ExceptionReportRecord{};
  report->ExceptionNum = number;
  report->fHandlerFlags = EH_NONCONTINUABLE;
  report->ExceptionAddress = reinterpret_cast<std::uintptr_t>(record.ExceptionAddress);
  if (number == XCPT_ACCESS_VIOLATION) {
    report->cParameters = 2;
    report->ExceptionInfo[0] = record.NumberParameters < 2 ? XCPT_UNKNOWN_ACCESS
                               : record.ExceptionInformation[0] == kAccessWrite ? XCPT_WRITE_ACCESS
                               : record.ExceptionInformation[0] == kAccessRead
                                   ? XCPT_READ_ACCESS
                                   : XCPT_EXECUTE_ACCESS;
    report->ExceptionInfo[1] = record.NumberParameters < 2 ? 0 : record.ExceptionInformation[1];
  }
  return true;
}

std::uintptr_t SignalOfControlEvent(std::uint32_t event) {
  switch (event) {
    case CTRL_C_EVENT:
      return XCPT_SIGNAL_INTR;
    case CTRL_BREAK_EVENT:
      return XCPT_SIGNAL_BREAK;
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
      return XCPT_SIGNAL_KILLPROC;
    default:
      return 0;
  }
}

void InstallProcessorFaultHandlers() {
  if (faultHandlersInstalled) return;
  faultHandlersInstalled = true;
  programCode = ProgramCode();
  ULONG guarantee = kStackGuarantee;
  SetThreadStackGuarantee(&guarantee);
  AddVectoredExceptionHandler(TRUE, OnVectoredException);
  SetUnhandledExceptionFilter(OnUnhandledException);
}

void InstallInterruptHandlers(const NativeControlProgram* controlProgram) {
  if (controlProgram != nullptr) exitActionOwner = controlProgram;
  if (breakHandlersInstalled) return;
  breakHandlersInstalled = true;
  programCode = ProgramCode();
  DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(), &mainThread, 0,
                  FALSE, DUPLICATE_SAME_ACCESS);
  signalDismissed = CreateEventW(nullptr, TRUE, FALSE, nullptr);
#if defined(__i386__)
  continueContext = reinterpret_cast<ContinueFunction>(
      reinterpret_cast<void (*)()>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtContinue")));
#endif
  // A parent that started the program with Ctrl-C ignored (a job in the background, say)
  // meant it to be ignored: the system then calls no handler for it, and the program leaves
  // that as it is. Ctrl-Break and the console's close still arrive.
  SetConsoleCtrlHandler(OnControlEvent, TRUE);
}

// In a handler.
[[noreturn]] void EndProcess(std::uint32_t code) {
  // An end while a console event that no handler dismissed is being dispatched (its report,
  // the exit hooks) is the event's, as the system ends a program for it.
  ExitProcess(signalInDispatch.load() != 0 ? kControlCExitCode : code);
}

// In a handler.
bool HandleConsoleControlEvent(std::uint32_t event) {
  return OnControlEvent(event) != FALSE;
}

std::uint32_t EnterMustComplete() {
  return mustComplete.Enter([] {});
}

std::uint32_t ExitMustComplete() {
  // A signal held inside the section arrives now, as if it had just been sent: its report
  // names this place, where the outermost section is left.
  return mustComplete.Exit([] { TakePendingSignal(); });
}

// Never inlined: the signal's report names the place that called it.
[[gnu::noinline]] void TakePendingSignal() {
  if (pendingSignal.load(std::memory_order_relaxed) == 0 || mustComplete.Open()) return;
  const std::uintptr_t signal = pendingSignal.exchange(0);
  if (signal == 0) return;
  DispatchSignal(signal, reinterpret_cast<std::uintptr_t>(__builtin_return_address(0)), nullptr);
}

}  // namespace qort
