// Each failure in a child process: the probe program starts up on the real runtime and fails
// as told; the test reads its standard output and error and its end. Addresses differ from
// build to build, so they are replaced by X before the bytes are compared, and the source
// part of a report is checked against the probe's own source.
#if defined(_WIN32)
#include <windows.h>
#else
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "lifecycle/line_table.h"
#include "platform/line_end.h"
#if defined(_WIN32)
#include "tests/support/win32_child_process.h"
#else
#include "tests/support/child_process.h"
#include "tests/support/target_program.h"
#endif

namespace {

struct ProbeRun {
  std::string out;
  std::string err;
  int status = 0;
};

// Far longer than any probe needs: only so that a hang fails instead of blocking the suite.
constexpr int kProbeTimeoutMilliseconds = 10000;

#if defined(_WIN32)
// The probe's exit code; a probe that is still running after the time limit is ended. It
// shares the test's console, as the console control events it raises need.
ProbeRun RunProbe(const std::vector<std::string>& arguments,
                  const std::string& program = QORT_FAILURE_PROBE) {
  const qort::support::Win32Child child =
      qort::support::RunWin32Child(program, arguments, "", kProbeTimeoutMilliseconds, false);
  EXPECT_TRUE(child.ended) << "the probe did not end";
  return {child.output, child.error, child.exitCode};
}
#else
ProbeRun RunProbe(const std::vector<std::string>& arguments,
                  const std::string& program = QORT_FAILURE_PROBE) {
  std::vector<std::string> argv = qort::support::TargetCommand(program);
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  qort::support::ChildOptions options;
  options.newSession = false;
  // Under the address sanitizer an impossible allocation must fail, not stop the program.
  options.environment = {"ASAN_OPTIONS=allocator_may_return_null=1:handle_segv=0:detect_leaks=0"};
  qort::support::ChildProcess child;
  ProbeRun run;
  EXPECT_TRUE(child.Start(argv, options));
  EXPECT_TRUE(child.Wait(kProbeTimeoutMilliseconds)) << "the probe did not end";
  run.out = child.Output();
  // Behind an emulator, without the emulator's word on a signal that ended the probe.
  run.err = qort::support::WithoutEmulatorSignalLine(child.Error());
  run.status = child.WaitStatus();
  return run;
}

#endif

// The line of the probe's source that carries "probe: MARKER".
int MarkerLine(const std::string& marker) {
  std::ifstream source(QORT_FAILURE_PROBE_SOURCE);
  std::string line;
  for (int number = 1; std::getline(source, line); ++number) {
    if (line.find("// probe: " + marker) != std::string::npos) return number;
  }
  return -1;
}

struct SourcePart {
  bool present = false;
  std::string file;
  int line = 0;
};

// Replaces the addresses by X and the source part by {source}, which it gives back. With
// `stackAddress` the address accessed is one on the stack, which lies elsewhere on every run
// and on every processor: it becomes {stack}.
std::string Normalized(const std::string& text, SourcePart* source, bool stackAddress = false) {
  static const std::regex kReportSource("File: (\\S+) Line#: (\\d+)\r?\n");
  static const std::regex kErrorSource(" \\((\\S+)#(\\d+)\\)");
  static const std::regex kAddress("(at (address )?)[0-9A-F]{8,}");
  static const std::regex kAccessedAddress("of address [0-9A-F]{8,}");
  std::smatch match;
  std::string result = text;
  for (const std::regex* pattern : {&kReportSource, &kErrorSource}) {
    if (std::regex_search(result, match, *pattern)) {
      source->present = true;
      source->file = match[1];
      source->line = std::stoi(match[2]);
      result = std::regex_replace(result, *pattern,
                                  pattern == &kReportSource ? "{source}" : " {source}");
    }
  }
  if (stackAddress) result = std::regex_replace(result, kAccessedAddress, "of address {stack}");
  return std::regex_replace(result, kAddress, "$1X");
}

constexpr char kProbeFile[] = "tests/e2e/failure_probe.cc";
#if defined(_WIN32)
// The system's code for a program that Ctrl-C ended.
constexpr DWORD kControlCExitCode = 0xC000013A;
#endif
#if defined(_WIN32)
constexpr char kReportHead[] = "Exception %s in module qort_failure_probe.exe at X.";
#else
constexpr char kReportHead[] = "Exception %s in module qort_failure_probe at X.";
#endif
// The line end of the reports and of the run-time error line; the probe's own lines end with
// CR LF.
const std::string kLine(qort::kTextLineEnd);

std::string Head(const std::string& className) {
  std::string head = kReportHead;
  return head.replace(head.find("%s"), 2, className) + kLine;
}

// How the processor meets the failures that not every processor handles alike (run as it is
// or under qemu's user mode, which the tests put in front of it where this machine needs it):
// whether the divisions by zero trap, what the compiler's trap instruction (__builtin_trap) is
// reported as, whether a faulting access tells its kind, whether the probe has a breakpoint
// instruction to run, and whether a bus error's address reaches the program as it was.
struct CompilerTrap {
  const char* className;
  const char* message;
  int runtimeError;       // in the base layer
  const char* exception;  // its number there
};
constexpr CompilerTrap kUndefinedInstruction = {"EExternalException",
                                                "External exception C000001C.", 217, "C000001C"};
constexpr CompilerTrap kBreakpointTrap = {"EExternalException", "External exception 80000003.", 217,
                                          "80000003"};
// The integer division by zero: trapped where the division is, raised by the compiler's
// division routine (outside our sources, so the report names no line of ours), or not at all.
enum class IntegerDivision { kTraps, kRaisedByTheRoutine, kGoesOn };
struct Processor {
  IntegerDivision integerDivision;
  bool floatDivisionTraps;
  CompilerTrap compilerTrap;
  bool accessKindKnown;
  bool breakpointInstruction;
  bool busAddressRight;
};
#if defined(_WIN32)
const bool kEmulated = false;  // wine runs the program on this processor
#else
const bool kEmulated = !qort::support::kTargetEmulator.empty();
#endif
#if defined(__aarch64__)
// Neither division traps: the integer one gives 0, and the floating-point unit (qemu's as
// well) cannot trap. The compiler's trap is a breakpoint instruction.
const Processor kProcessor = {IntegerDivision::kGoesOn, false, kBreakpointTrap, true, true, true};
#elif defined(__s390x__)
// Both divisions trap (the floating-point one by the FPC register's trap enables). The
// compiler's trap is a compare and trap, which the system reports as a floating-point
// exception of no kind it names: an invalid operation. The system does not record which way
// a faulting access went. qemu puts a bus error's address into the upper half of the one it
// hands on (0x1000000030000000 for 0x30000000).
const Processor kProcessor = {IntegerDivision::kTraps,
                              true,
                              {"EInvalidOp", "Invalid floating point operation.", 207, "C0000097"},
                              false,
                              false,
                              !kEmulated};
#elif defined(__arm__)
// No divide instruction: the division routine raises SIGFPE on a zero divisor. The
// floating-point unit cannot trap. The kernel records a faulting access's kind, qemu does
// not; qemu names the page after a bus error's.
const Processor kProcessor = {IntegerDivision::kRaisedByTheRoutine,
                              false,
                              kUndefinedInstruction,
                              !kEmulated,
                              true,
                              !kEmulated};
#elif defined(__mips__)
// The integer division is followed by a trap on a zero divisor; the compiler's trap is a
// trap instruction. qemu traps the floating-point division by the FCSR's enables for o32
// (mipsel) and not for n64 (mips64el), and names the page after a bus error's for o32.
constexpr bool kWideMips = sizeof(void*) == 8;
const Processor kProcessor = {IntegerDivision::kTraps, !kWideMips, kBreakpointTrap, false, true,
                              kWideMips || !kEmulated};
#elif defined(__powerpc64__)
// The integer division gives an undefined result, the floating-point one traps by the FPSCR's
// enables; the compiler's trap is a trap instruction. The kernel records a faulting access's
// kind, qemu does not.
const Processor kProcessor = {
    IntegerDivision::kGoesOn, true, kBreakpointTrap, !kEmulated, true, true};
#elif defined(__riscv)
// Neither division traps: the processor has no floating-point traps at all. The compiler's
// trap is a breakpoint instruction.
const Processor kProcessor = {IntegerDivision::kGoesOn, false, kBreakpointTrap, false, true, true};
#else
// x86-64 and i686: both divisions trap; the compiler's trap is an undefined instruction.
const Processor kProcessor = {
    IntegerDivision::kTraps, true, kUndefinedInstruction, true, true, true};
#endif
constexpr const CompilerTrap& kCompilerTrap = kProcessor.compilerTrap;
// The instructions that fault in the probe, by their mnemonic as the processor's objdump
// shows it (a regular expression for its start; null where the processor has none that
// faults): a report's address must start one of them.
struct FaultingInstructions {
  const char* load;
  const char* store;
  const char* integerDivision;
  const char* floatDivision;
  const char* compilerTrap;
  const char* breakpoint;
};
#if defined(__x86_64__)
const FaultingInstructions kInstructions = {"mov", "mov", "idiv", "divsd", "ud2", "int3"};
#elif defined(__i386__)
const FaultingInstructions kInstructions = {"mov", "mov", "idiv", "fdiv", "ud2", "int3"};
#elif defined(__aarch64__)
const FaultingInstructions kInstructions = {"ldr", "str", nullptr, nullptr, "brk", "brk"};
#elif defined(__s390x__)
// The divisions (dsgfr, ddbr), the compare and trap (cite), loads of every width (l, llgc),
// the stores of an immediate (mvhi).
const FaultingInstructions kInstructions = {"l", "(mv|st)", "d", "dd", "c[a-z]*t", nullptr};
#elif defined(__arm__)
const FaultingInstructions kInstructions = {"ldr", "str", nullptr, nullptr, "udf", "bkpt"};
#elif defined(__mips__)
const FaultingInstructions kInstructions = {"l[bhwd]", "s[bhwd]", "teq", "div", "teq", "break"};
#elif defined(__powerpc64__)
// The compiler makes its trap a conditional one (tweqi).
const FaultingInstructions kInstructions = {"l[bhwd]", "st[bhwd]",  nullptr,
                                            "fdiv",    "(trap|tw)", "trap"};
#elif defined(__riscv)
const FaultingInstructions kInstructions = {"l[bhwd]", "s[bhwd]", nullptr,
                                            nullptr,   "ebreak",  "ebreak"};
#endif

const std::string kWriteOfNil = std::string("Access violation at address X. ") +
                                (kProcessor.accessKindKnown ? "Write" : "Read") +
                                " of address 00000000.";

struct Case {
  std::vector<std::string> arguments;
  std::string out;     // after Normalized
  std::string err;     // after Normalized
  int exitCode;        // -1: killed by `signal` (on Win32: ended as Ctrl-C ends a program)
  const char* marker;  // the line the source part names (or the next one); null: none
  int signal = 0;
  // Another source than the probe's that the part names, at a line not looked up.
  const char* otherFile = nullptr;
};

const std::string kHooks =
    "second hook IoResult=0\r\nfirst hook IoResult=0\r\npending text\r\nexit action\r\n";
const std::string kEnd = "exit action\r\n";

std::vector<Case> Cases() {
  const std::string inOut = Head("EInOutError") + "{source}";
  const std::string access = Head("EAccessViolation") + "{source}";
  // A breakpoint instruction, which the converter does not list; the report names the
  // instruction itself on every processor and system.
  const Case breakpoint = {
      {"breakpoint"},
      kEnd,
      Head("EExternalException") + "{source}External exception 80000003." + kLine,
      1,
      "breakpoint"};
  const Case baseBreakpoint = {
      {"base", "breakpoint"},
      kEnd,
      "Runtime error 217 at X {source} (Exception 80000003) TID=1." + kLine,
      217,
      "breakpoint"};
  std::vector<Case> cases = {
      // A failed I/O check: the message of its number, the hooks each with IoResult 0, the
      // pending text after them.
      {{"io", "100"}, kHooks, inOut + "I/O error 100." + kLine, 1, "io"},
      {{"io", "6"}, kHooks, inOut + "I/O error 6." + kLine, 1, "io"},
      {{"io", "-7"}, kHooks, inOut + "I/O error -7." + kLine, 1, "io"},
      // Processor faults.
      {{"read-nil"},
       kEnd,
       access + "Access violation at address X. Read of address 00000000." + kLine,
       1,
       "read-nil"},
      {{"write-nil"}, kEnd, access + kWriteOfNil + kLine, 1, "write-nil"},
      {{"illegal"},
       kEnd,
       Head(kCompilerTrap.className) + "{source}" + kCompilerTrap.message + kLine,
       1,
       "illegal"},
      // The heap's failure is found in the language's allocator, outside our sources.
      {{"heap"}, kEnd, Head("EOutOfMemory") + "Out of memory." + kLine, 1, nullptr},
      // Interruptions and kill requests that nothing dismisses.
      // A break check that dismisses lets Ctrl-C go, and the program goes on where it was.
      {{"signal", "INT", "dismissed"}, "went on\r\n" + kEnd, "", 0, nullptr},
      // The clean-ups of protected blocks run, newest first, before the report.
      {{"cleanup"},
       "inner clean-up\r\nouter clean-up\r\nfirst hook IoResult=0\r\n" + kEnd,
       access + kWriteOfNil + kLine,
       1,
       "cleanup"},
      // A fault inside the report: the report is shown once, and the program still ends.
      {{"nested"},
       "the report's write faulted\r\n" + kEnd,
       access + kWriteOfNil + kLine,
       1,
       "write-nil"},
      // The base layer, before the exception layer is installed.
      {{"base", "heap"}, kEnd, "Runtime error 203 at X TID=1." + kLine, 203, nullptr},
      {{"base", "io", "5"}, kHooks, "Runtime error 5 at X {source} TID=1." + kLine, 5, "io"},
      {{"base", "write-nil"},
       kEnd,
       "Runtime error 216 at X {source} (Exception C0000005) TID=1." + kLine,
       216,
       "write-nil"},
      // An exception that the base layer does not list.
      {{"base", "illegal"},
       kEnd,
       "Runtime error " + std::to_string(kCompilerTrap.runtimeError) +
           " at X {source} (Exception " + kCompilerTrap.exception + ") TID=1." + kLine,
       kCompilerTrap.runtimeError,
       "illegal"},
  };
  const Case wentOn = {{}, "went on\r\n" + kEnd, "", 0, nullptr};
  const char* const divisionLine =
      kProcessor.integerDivision == IntegerDivision::kTraps ? "int-div" : nullptr;
  std::vector<Case> divisions;
  if (kProcessor.integerDivision == IntegerDivision::kGoesOn) {
    divisions.push_back(wentOn);
    divisions.back().arguments = {"int-div"};
    divisions.push_back(wentOn);
    divisions.back().arguments = {"base", "int-div"};
  } else {
    const std::string source = divisionLine != nullptr ? "{source}" : "";
    divisions.push_back({{"int-div"},
                         kEnd,
                         Head("EDivByZero") + source + "Division by zero." + kLine,
                         1,
                         divisionLine});
    divisions.push_back({{"base", "int-div"},
                         kEnd,
                         "Runtime error 200 at X " + source + (divisionLine ? " " : "") +
                             "(Exception C000009B) TID=1." + kLine,
                         200,
                         divisionLine});
  }
  if (kProcessor.floatDivisionTraps) {
    divisions.push_back({{"float-div"},
                         kEnd,
                         Head("EZeroDivide") + "{source}Floating point division by zero." + kLine,
                         1,
                         "float-div"});
  } else {
    divisions.push_back(wentOn);
    divisions.back().arguments = {"float-div"};
  }
  cases.insert(cases.end(), divisions.begin(), divisions.end());
#if defined(_WIN32)
  // The system's own numbers for the I/O messages.
  cases.push_back({{"io", "5"}, kHooks, inOut + "File access denied." + kLine, 1, "io"});
  cases.push_back({{"io", "2"}, kHooks, inOut + "File not found." + kLine, 1, "io"});
  cases.push_back({{"io", "112"}, kHooks, inOut + "Disk full." + kLine, 1, "io"});
  cases.push_back({{"io", "13"}, kHooks, inOut + "I/O error 13." + kLine, 1, "io"});
  // The stack that overflowed has its guard page again.
  cases.push_back({{"stack"},
                   "stack guarded\r\n" + kEnd,
                   Head("EStackOverflow") + "{source}Stack overflow." + kLine,
                   1,
                   "stack"});
  // Ctrl-C, Ctrl-Break and the console's close reach the main thread where it runs, in the
  // probe's own code; after the report the program ends as the system ends it for them.
  const std::string interrupted = Head("EControlC") + "{source}Control-C hit." + kLine;
  for (const char* signal : {"INT", "BREAK", "CLOSE"}) {
    cases.push_back({{"signal", signal}, kEnd, interrupted, -1, "signal"});
  }
  // Ctrl-C is the system's business then: the end it gives a program, after the exit action.
  cases.push_back({{"base", "signal", "INT"}, kEnd, "", -1, nullptr});
  if (kProcessor.breakpointInstruction) {
    cases.push_back(breakpoint);
    cases.push_back(baseBreakpoint);
  }
  // Ctrl-C inside a must-complete section waits for its end, and then ends the program there:
  // whether the main thread waits meanwhile or runs its own code, and in a section inside
  // another until the outer one ends.
  for (const char* how : {"held", "held-running"}) {
    cases.push_back({{"signal", "INT", how},
                     "held\r\n" + kEnd,
                     interrupted,
                     -1,
                     nullptr,
                     0,
                     "platform/win32/win32_signals.cc"});
  }
  cases.push_back({{"signal", "INT", "held-nested"},
                   "inner section left\r\nheld\r\n" + kEnd,
                   interrupted,
                   -1,
                   nullptr,
                   0,
                   "platform/win32/win32_signals.cc"});
#else
  const std::vector<Case> posixCases = {
      {{"io", "13"}, kHooks, inOut + "File access denied." + kLine, 1, "io"},
      {{"io", "2"}, kHooks, inOut + "File not found." + kLine, 1, "io"},
      {{"io", "28"}, kHooks, inOut + "Disk full." + kLine, 1, "io"},
      {{"io", "5"}, kHooks, inOut + "I/O error 5." + kLine, 1, "io"},
      {{"stack"}, kEnd, Head("EStackOverflow") + "{source}Stack overflow." + kLine, 1, "stack"},
      // Near the stack but not the stack's own growth: the access violation it is.
      {{"guard-area"},
       kEnd,
       access + "Access violation at address X. Read of address {stack}." + kLine,
       1,
       "guard-area"},
      // After the report the program ends by the signal itself, so that a shell sees it.
      {{"signal", "INT"}, kEnd, Head("EControlC") + "Control-C hit." + kLine, -1, nullptr, SIGINT},
      {{"signal", "QUIT"},
       kEnd,
       Head("EControlC") + "Control-C hit." + kLine,
       -1,
       nullptr,
       SIGQUIT},
      {{"signal", "TERM"},
       kEnd,
       Head("EControlC") + "Control-C hit." + kLine,
       -1,
       nullptr,
       SIGTERM},
      {{"signal", "HUP"}, kEnd, Head("EControlC") + "Control-C hit." + kLine, -1, nullptr, SIGHUP},
      // Ctrl-Break is let go as Ctrl-C is; a kill request still ends.
      {{"signal", "QUIT", "dismissed"}, "went on\r\n" + kEnd, "", 0, nullptr},
      {{"signal", "TERM", "dismissed"},
       kEnd,
       Head("EControlC") + "Control-C hit." + kLine,
       -1,
       nullptr,
       SIGTERM},
      // A signal is the system's business then: its default action, after the exit action.
      {{"base", "signal", "INT"}, kEnd, "", -1, nullptr, SIGINT},
      // A fault signal that another process sends is no fault: no report, the signal's own end.
      {{"sent", "SEGV"}, kEnd, "", -1, nullptr, SIGSEGV},
      {{"sent", "ILL"}, kEnd, "", -1, nullptr, SIGILL},
      {{"sent", "SEGV", "after a section"}, kEnd, "", -1, nullptr, SIGSEGV},
      // A fault inside the report of an interrupt ends the program as the fault does.
      {{"nested", "signal", "INT"},
       "the report's write faulted\r\n" + kEnd,
       Head("EControlC") + "Control-C hit." + kLine,
       1,
       nullptr},
      // One that the program raises itself is a fault.
      {{"raised"},
       kEnd,
       Head("EExternalException") + "External exception C000001C." + kLine,
       1,
       nullptr},
  };
  cases.insert(cases.end(), posixCases.begin(), posixCases.end());
  if (kProcessor.breakpointInstruction) {
    cases.push_back(breakpoint);
    cases.push_back(baseBreakpoint);
  }
  if (kProcessor.busAddressRight) {
    cases.push_back({{"bus"},
                     kEnd,
                     access + "Access violation at address X. Read of address 30000000." + kLine,
                     1,
                     "bus"});
  }
#endif
#if QORT_PROGRAM_HEAP
  // A block handed back that the program's heap never gave out.
  cases.push_back({{"bad-free"},
                   kEnd,
                   Head("EInvalidPointer") + "{source}Invalid pointer operation." + kLine,
                   1,
                   "bad-free"});
  cases.push_back({{"base", "bad-free"},
                   kEnd,
                   "Runtime error 204 at X {source} TID=1." + kLine,
                   204,
                   "bad-free"});
  // Resized, as well: the block is not the heap's to move.
  cases.push_back({{"bad-realloc"},
                   kEnd,
                   Head("EInvalidPointer") + "{source}Invalid pointer operation." + kLine,
                   1,
                   "bad-realloc"});
#endif
  return cases;
}

// A build without a line table shows no source part.
std::string WithoutSourceUnlessExpected(std::string text) {
  if (QORT_EXPECT_LINE_TABLE) return text;
  for (const char* part : {" {source}", "{source}"}) {
    for (std::size_t at; (at = text.find(part)) != std::string::npos;) {
      text.erase(at, std::strlen(part));
    }
  }
  return text;
}

std::string Describe(const Case& c) {
  std::string text;
  for (const std::string& argument : c.arguments) text += argument + " ";
  return text;
}

TEST(FailureProbeTest, EachFailureEndsWithItsReportAndExitCode) {
  for (const Case& c : Cases()) {
    SCOPED_TRACE(Describe(c));
#if QORT_SANITIZED
    // The sanitizer's allocator ends the process itself and never calls the new-handler.
    if (std::find(c.arguments.begin(), c.arguments.end(), "heap") != c.arguments.end()) continue;
#endif
    const ProbeRun run = RunProbe(c.arguments);
    SourcePart outSource, errSource;
    const bool stackAddress = c.err.find("{stack}") != std::string::npos;
    EXPECT_EQ(Normalized(run.out, &outSource), WithoutSourceUnlessExpected(c.out));
    EXPECT_EQ(Normalized(run.err, &errSource, stackAddress), WithoutSourceUnlessExpected(c.err));
#if defined(_WIN32)
    EXPECT_EQ(static_cast<DWORD>(run.status),
              c.exitCode >= 0 ? static_cast<DWORD>(c.exitCode) : kControlCExitCode);
#else
    if (c.exitCode >= 0) {
      ASSERT_TRUE(WIFEXITED(run.status)) << run.status;
      EXPECT_EQ(WEXITSTATUS(run.status), c.exitCode);
    } else {
      ASSERT_TRUE(WIFSIGNALED(run.status)) << run.status;
      EXPECT_EQ(WTERMSIG(run.status), c.signal);
    }
#endif
    const SourcePart& source = outSource.present ? outSource : errSource;
    // The build writes the probe's line table when it has Python and line information.
    EXPECT_EQ(source.present,
              (c.marker != nullptr || c.otherFile != nullptr) && QORT_EXPECT_LINE_TABLE);
    if (source.present && c.otherFile != nullptr) {
      EXPECT_EQ(source.file, c.otherFile);
    }
    if (source.present && c.marker != nullptr) {
      EXPECT_EQ(source.file, kProbeFile);
      const int marker = MarkerLine(c.marker);
      // The line of the failing statement, or the next one when the address is the return
      // from a call that ends its line; a stack overflow faults somewhere in the function.
      const int last = std::string(c.marker) == "stack" ? marker + 5 : marker + 1;
      EXPECT_GE(source.line, marker);
      EXPECT_LE(source.line, last);
    }
  }
}

#if defined(_WIN32)
// A parent that starts the program with Ctrl-C ignored (a job started in the background)
// meant it: the probe's Ctrl-C never arrives, and the Ctrl-Break it sends next still does.
TEST(FailureProbeTest, ACtrlCIgnoredByTheParentStaysIgnored) {
  ASSERT_TRUE(SetConsoleCtrlHandler(nullptr, TRUE));
  const ProbeRun run = RunProbe({"signal", "INT", "ignored"});
  SetConsoleCtrlHandler(nullptr, FALSE);
  SourcePart source;
  EXPECT_EQ(Normalized(run.out, &source), "Ctrl-C ignored\r\n" + kEnd);
  EXPECT_EQ(Normalized(run.err, &source),
            WithoutSourceUnlessExpected(Head("EControlC") + "{source}Control-C hit." + kLine));
  EXPECT_EQ(static_cast<DWORD>(run.status), kControlCExitCode);
}
#endif

#if !defined(_WIN32)
// The probe's code as the processor's objdump shows it: each instruction's text by its
// address, and the function it belongs to.
struct Instruction {
  std::string text;
  std::string function;
};
std::map<std::uintptr_t, Instruction> DisassembledProbe() {
  qort::support::ChildProcess objdump;
  EXPECT_TRUE(objdump.Start({QORT_OBJDUMP, "-d", "--no-show-raw-insn", QORT_FAILURE_PROBE}));
  constexpr int kObjdumpTimeoutMilliseconds = 60000;
  EXPECT_TRUE(objdump.Wait(kObjdumpTimeoutMilliseconds));
  static const std::regex kFunction("^[0-9a-f]+ <(.+)>:$");
  static const std::regex kInstruction("^ *([0-9a-f]+):\t(.+)$");
  std::map<std::uintptr_t, Instruction> code;
  std::istringstream lines(objdump.Output());
  std::string line, function;
  std::smatch match;
  while (std::getline(lines, line)) {
    if (std::regex_match(line, match, kFunction)) {
      function = match[1];
    } else if (std::regex_match(line, match, kInstruction)) {
      code[std::stoull(match[1], nullptr, 16)] = {match[2], function};
    }
  }
  return code;
}

// Side by side with the probe's own code: the address of each report is the faulting
// instruction itself (the load, the store, the division, the trap), not the one after it
// nor the middle of one. A stack overflow faults somewhere in the recursion; an interrupt
// stops the program in its own code (the system's vDSO is none of it).
TEST(FailureProbeTest, EachReportNamesTheFaultingInstruction) {
  struct Fault {
    std::vector<std::string> arguments;
    const char* instruction;         // its mnemonic's start; null: the fault is not looked at here
    const char* function = nullptr;  // the function it must lie in, when any instruction will do
  };
  const bool integerDivisionHere = kProcessor.integerDivision == IntegerDivision::kTraps;
  const Fault faults[] = {
      {{"read-nil"}, kInstructions.load},
      {{"write-nil"}, kInstructions.store},
      {{"cleanup"}, kInstructions.store},
      {{"guard-area"}, kInstructions.load},
      {{"bus"}, kInstructions.load},
      {{"int-div"}, integerDivisionHere ? kInstructions.integerDivision : nullptr},
      {{"float-div"}, kProcessor.floatDivisionTraps ? kInstructions.floatDivision : nullptr},
      {{"illegal"}, kInstructions.compilerTrap},
      {{"breakpoint"}, kProcessor.breakpointInstruction ? kInstructions.breakpoint : nullptr},
      {{"stack"}, "", "Recurse"},
      // In the C library's system call, which only a static probe holds.
      {{"signal", "INT"}, QORT_STATIC_PROBE ? "" : nullptr},
  };
  const std::map<std::uintptr_t, Instruction> code = DisassembledProbe();
  ASSERT_FALSE(code.empty());
  static const std::regex kReportedAddress(" at ([0-9A-F]{8,})\\.");
  for (const Fault& fault : faults) {
    if (fault.instruction == nullptr) continue;
    SCOPED_TRACE(fault.arguments[0]);
    const ProbeRun run = RunProbe(fault.arguments);
    std::smatch match;
    ASSERT_TRUE(std::regex_search(run.err, match, kReportedAddress)) << run.err;
    const std::uintptr_t address = std::stoull(match[1], nullptr, 16);
    const auto found = code.find(address);
    ASSERT_NE(found, code.end()) << "no instruction starts at " << match[1] << ": " << run.err;
    EXPECT_TRUE(
        std::regex_search(found->second.text, std::regex(std::string("^") + fault.instruction)))
        << match[1] << ": " << found->second.text;
    if (fault.function != nullptr) {
      EXPECT_NE(found->second.function.find(fault.function), std::string::npos)
          << match[1] << " lies in " << found->second.function;
    }
  }
}

#endif

#if !defined(_WIN32)  // its scratch directory is made with POSIX calls
// A program whose path is longer than any buffer for a name is still named by its last
// component, not by a piece of a directory.
TEST(FailureProbeTest, TheModuleIsNamedAfterTheWholePath) {
  char pattern[] = "/var/tmp/qort-probe-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::filesystem::path scratch = pattern;
  const std::filesystem::path directory =
      scratch / std::string(150, 'd') / std::string(150, 'e') / "directory_c";
  std::filesystem::create_directories(directory);
  const std::filesystem::path program = directory / "qort_failure_probe";
  std::filesystem::copy_file(QORT_FAILURE_PROBE, program);
  std::filesystem::permissions(program, std::filesystem::perms::owner_all);
  const ProbeRun run = RunProbe({"io", "2"}, program.string());
  EXPECT_EQ(run.err.rfind("Exception EInOutError in module qort_failure_probe at ", 0), 0u)
      << run.err;
  std::filesystem::remove_all(scratch);
}

// A report on a file, as a log keeps it: its lines end with LF, no CR among them, and its
// last line ends too, so that the probe's next line starts a line of its own.
TEST(FailureProbeTest, AReportOnAFileEndsEachOfItsLinesWithALineFeed) {
  char pattern[] = "/var/tmp/qort-report-XXXXXX";
  const int fd = mkstemp(pattern);
  ASSERT_GE(fd, 0);
  qort::support::ChildOptions options;
  // The report on standard error, the probe's own line on standard output: both to the file.
  options.output = options.error = qort::support::ChildHandle::Descriptor(fd);
  qort::support::ChildProcess child;
  std::vector<std::string> argv = qort::support::TargetCommand(QORT_FAILURE_PROBE);
  argv.push_back("read-nil");
  ASSERT_TRUE(child.Start(argv, options));
  close(fd);
  ASSERT_TRUE(child.Wait(kProbeTimeoutMilliseconds));
  std::ifstream file(pattern, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  std::filesystem::remove(pattern);
  const std::size_t probeLine = bytes.find("exit action");
  ASSERT_NE(probeLine, std::string::npos) << bytes;
  const std::string report = bytes.substr(0, probeLine);
  SourcePart source;
  EXPECT_EQ(Normalized(report, &source),
            WithoutSourceUnlessExpected(Head("EAccessViolation") +
                                        "{source}Access violation at address X. Read of address "
                                        "00000000.\n"));
  EXPECT_EQ(report.find('\r'), std::string::npos);
}
#endif

// The build writes qort's own table too: its file names, masked, stand in the program.
TEST(ProgramLineTableTest, QortCarriesTheNamesOfItsSources) {
  std::ifstream program(QORT_PROGRAM, std::ios::binary);
  const std::string image((std::istreambuf_iterator<char>(program)),
                          std::istreambuf_iterator<char>());
  ASSERT_FALSE(image.empty());
  for (const char* name : {"tool/main.cc", "lifecycle/termination.cc"}) {
    std::string record = {static_cast<char>(qort::kLineTableFileName),
                          static_cast<char>(std::strlen(name))};
    for (const char* c = name; *c != '\0'; ++c) {
      record += static_cast<char>(*c ^ qort::kLineTableNameMask);
    }
    EXPECT_EQ(image.find(record) != std::string::npos, bool{QORT_EXPECT_LINE_TABLE}) << name;
  }
}

}  // namespace
