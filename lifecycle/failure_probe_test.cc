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
#include <regex>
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

// How the processor meets the failures that not every processor handles alike: whether the
// divisions by zero trap, what the compiler's trap instruction (__builtin_trap) is reported
// as, and whether a faulting access tells its kind.
struct CompilerTrap {
  const char* className;
  const char* message;
  int runtimeError;       // in the base layer
  const char* exception;  // its number there
};
#if defined(__aarch64__)
// Neither division traps: the integer one gives 0, and the floating-point unit (qemu's as
// well) cannot trap; the probe goes on. The compiler's trap is a breakpoint instruction.
constexpr bool kDivisionsTrap = false;
constexpr CompilerTrap kCompilerTrap = {"EExternalException", "External exception 80000003.", 217,
                                        "80000003"};
constexpr bool kAccessKindKnown = true;
#elif defined(__s390x__)
// Both divisions trap (the floating-point one by the FPC register's trap enables). The
// compiler's trap is a compare and trap, which the system reports as a floating-point
// exception of no kind it names: an invalid operation. The system does not record which way
// a faulting access went: the kind is unknown, which the report shows as a read.
constexpr bool kDivisionsTrap = true;
constexpr CompilerTrap kCompilerTrap = {"EInvalidOp", "Invalid floating point operation.", 207,
                                        "C0000097"};
constexpr bool kAccessKindKnown = false;
#else
// x86-64 and i686: both divisions trap; the compiler's trap is an undefined instruction.
constexpr bool kDivisionsTrap = true;
constexpr CompilerTrap kCompilerTrap = {"EExternalException", "External exception C000001C.", 217,
                                        "C000001C"};
constexpr bool kAccessKindKnown = true;
#endif
const std::string kWriteOfNil = std::string("Access violation at address X. ") +
                                (kAccessKindKnown ? "Write" : "Read") + " of address 00000000.";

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
  std::vector<Case> cases = {
      // A failed I/O check: the message of its number, the hooks each with IoResult 0, the
      // pending text after them.
      {{"io", "100"}, inOut + "I/O error 100." + kLine + kHooks, "", 1, "io"},
      {{"io", "6"}, inOut + "I/O error 6." + kLine + kHooks, "", 1, "io"},
      {{"io", "-7"}, inOut + "I/O error -7." + kLine + kHooks, "", 1, "io"},
      // Processor faults.
      {{"read-nil"},
       access + "Access violation at address X. Read of address 00000000." + kLine + kEnd,
       "",
       1,
       "read-nil"},
      {{"write-nil"}, access + kWriteOfNil + kLine + kEnd, "", 1, "write-nil"},
      {{"illegal"},
       Head(kCompilerTrap.className) + "{source}" + kCompilerTrap.message + kLine + kEnd,
       "",
       1,
       "illegal"},
      // The heap's failure is found in the language's allocator, outside our sources.
      {{"heap"}, Head("EOutOfMemory") + "Out of memory." + kLine + kEnd, "", 1, nullptr},
      // Interruptions and kill requests that nothing dismisses.
      // A break check that dismisses lets Ctrl-C go, and the program goes on where it was.
      {{"signal", "INT", "dismissed"}, "went on\r\n" + kEnd, "", 0, nullptr},
      // The clean-ups of protected blocks run, newest first, before the report.
      {{"cleanup"},
       "inner clean-up\r\nouter clean-up\r\n" + access + kWriteOfNil + kLine +
           "first hook IoResult=0\r\n" + kEnd,
       "",
       1,
       "cleanup"},
      // A fault inside the report: the report is shown once, and the program still ends.
      {{"nested"},
       access + kWriteOfNil + kLine + "the report's write faulted\r\n" + kEnd,
       "",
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
  const std::vector<Case> divisions =
      kDivisionsTrap
          ? std::vector<Case>{
                {{"int-div"}, Head("EDivByZero") + "{source}Division by zero." + kLine + kEnd, "", 1,
                 "int-div"},
                {{"float-div"},
                 Head("EZeroDivide") + "{source}Floating point division by zero." + kLine + kEnd,
                 "",
                 1,
                 "float-div"},
                {{"base", "int-div"},
                 kEnd,
                 "Runtime error 200 at X {source} (Exception C000009B) TID=1." + kLine,
                 200,
                 "int-div"},
            }
          : std::vector<Case>{
                {{"int-div"}, "went on\r\n" + kEnd, "", 0, nullptr},
                {{"float-div"}, "went on\r\n" + kEnd, "", 0, nullptr},
                {{"base", "int-div"}, "went on\r\n" + kEnd, "", 0, nullptr},
            };
  cases.insert(cases.end(), divisions.begin(), divisions.end());
#if defined(_WIN32)
  // The system's own numbers for the I/O messages.
  cases.push_back({{"io", "5"}, inOut + "File access denied." + kLine + kHooks, "", 1, "io"});
  cases.push_back({{"io", "2"}, inOut + "File not found." + kLine + kHooks, "", 1, "io"});
  cases.push_back({{"io", "112"}, inOut + "Disk full." + kLine + kHooks, "", 1, "io"});
  cases.push_back({{"io", "13"}, inOut + "I/O error 13." + kLine + kHooks, "", 1, "io"});
  // The stack that overflowed has its guard page again.
  cases.push_back(
      {{"stack"},
       Head("EStackOverflow") + "{source}Stack overflow." + kLine + "stack guarded\r\n" + kEnd,
       "",
       1,
       "stack"});
  // Ctrl-C reaches the main thread where it runs, in the probe's own code.
  cases.push_back({{"signal", "INT"},
                   Head("EControlC") + "{source}Control-C hit." + kLine + kEnd,
                   "",
                   1,
                   "signal"});
  // Ctrl-C is the system's business then: the end it gives a program, after the exit action.
  cases.push_back({{"base", "signal", "INT"}, kEnd, "", -1, nullptr});
  // Ctrl-C inside a must-complete section waits for its end, and then ends the program there.
  cases.push_back({{"signal", "INT", "held"},
                   "held\r\n" + Head("EControlC") + "{source}Control-C hit." + kLine + kEnd,
                   "",
                   1,
                   nullptr,
                   0,
                   "platform/win32/signals.cc"});
#else
  const std::vector<Case> posixCases = {
    {{"io", "13"}, inOut + "File access denied." + kLine + kHooks, "", 1, "io"},
    {{"io", "2"}, inOut + "File not found." + kLine + kHooks, "", 1, "io"},
    {{"io", "28"}, inOut + "Disk full." + kLine + kHooks, "", 1, "io"},
    {{"io", "5"}, inOut + "I/O error 5." + kLine + kHooks, "", 1, "io"},
    {{"stack"}, Head("EStackOverflow") + "{source}Stack overflow." + kLine + kEnd, "", 1, "stack"},
    // Near the stack but not the stack's own growth: the access violation it is.
    {{"guard-area"},
     access + "Access violation at address X. Read of address {stack}." + kLine + kEnd,
     "",
     1,
     "guard-area"},
    // After the report the program ends by the signal itself, so that a shell sees it.
    {{"signal", "INT"},
     Head("EControlC") + "Control-C hit." + kLine + kEnd,
     "",
     -1,
     nullptr,
     SIGINT},
#if defined(__x86_64__) || defined(__i386__) || defined(__aarch64__)
    // A breakpoint instruction, which the converter does not list; the report names the
    // instruction itself on every processor.
    {{"breakpoint"},
     Head("EExternalException") + "{source}External exception 80000003." + kLine + kEnd,
     "",
     1,
     "breakpoint"},
    {{"base", "breakpoint"},
     kEnd,
     "Runtime error 217 at X {source} (Exception 80000003) TID=1." + kLine,
     217,
     "breakpoint"},
#endif
    {{"signal", "QUIT"},
     Head("EControlC") + "Control-C hit." + kLine + kEnd,
     "",
     -1,
     nullptr,
     SIGQUIT},
    {{"signal", "TERM"},
     Head("EControlC") + "Control-C hit." + kLine + kEnd,
     "",
     -1,
     nullptr,
     SIGTERM},
    {{"signal", "HUP"},
     Head("EControlC") + "Control-C hit." + kLine + kEnd,
     "",
     -1,
     nullptr,
     SIGHUP},
    // Ctrl-Break is let go as Ctrl-C is; a kill request still ends.
    {{"signal", "QUIT", "dismissed"}, "went on\r\n" + kEnd, "", 0, nullptr},
    {{"signal", "TERM", "dismissed"},
     Head("EControlC") + "Control-C hit." + kLine + kEnd,
     "",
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
     Head("EControlC") + "Control-C hit." + kLine + "the report's write faulted\r\n" + kEnd,
     "",
     1,
     nullptr},
    // One that the program raises itself is a fault.
    {{"raised"},
     Head("EExternalException") + "External exception C000001C." + kLine + kEnd,
     "",
     1,
     nullptr},
  };
  cases.insert(cases.end(), posixCases.begin(), posixCases.end());
  // qemu-s390x puts a bus error's address into the upper half of the address it hands on
  // (0x1000000000000000 for 0x10000000): the report would show the emulator's mistake.
#if defined(__s390x__)
  const bool busAddressRight = qort::support::kTargetEmulator.empty();
#else
  const bool busAddressRight = true;
#endif
  if (busAddressRight) {
    cases.push_back(
        {{"bus"},
         access + "Access violation at address X. Read of address 10000000." + kLine + kEnd,
         "",
         1,
         "bus"});
  }
#endif
#if QORT_PROGRAM_HEAP
  // A block handed back that the program's heap never gave out.
  cases.push_back({{"bad-free"},
                   Head("EInvalidPointer") + "{source}Invalid pointer operation." + kLine + kEnd,
                   "",
                   1,
                   "bad-free"});
  cases.push_back({{"base", "bad-free"},
                   kEnd,
                   "Runtime error 204 at X {source} TID=1." + kLine,
                   204,
                   "bad-free"});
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
    const bool stackAddress = c.out.find("{stack}") != std::string::npos;
    EXPECT_EQ(Normalized(run.out, &outSource, stackAddress), WithoutSourceUnlessExpected(c.out));
    EXPECT_EQ(Normalized(run.err, &errSource), WithoutSourceUnlessExpected(c.err));
#if defined(_WIN32)
    // The system's code for a program that Ctrl-C ended.
    constexpr DWORD kControlCExitCode = 0xC000013A;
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
  EXPECT_EQ(run.out.rfind("Exception EInOutError in module qort_failure_probe at ", 0), 0u)
      << run.out;
  std::filesystem::remove_all(scratch);
}

// A report on a file, as a log keeps it: its lines end with LF, no CR among them, and its
// last line ends too, so that the probe's next line starts a line of its own.
TEST(FailureProbeTest, AReportOnAFileEndsEachOfItsLinesWithALineFeed) {
  char pattern[] = "/var/tmp/qort-report-XXXXXX";
  const int fd = mkstemp(pattern);
  ASSERT_GE(fd, 0);
  qort::support::ChildOptions options;
  options.output = qort::support::ChildHandle::Descriptor(fd);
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
  for (const char* name : {"tool/entry.cc", "lifecycle/termination.cc"}) {
    std::string record = {static_cast<char>(qort::kLineTableFileName),
                          static_cast<char>(std::strlen(name))};
    for (const char* c = name; *c != '\0'; ++c) {
      record += static_cast<char>(*c ^ qort::kLineTableNameMask);
    }
    EXPECT_EQ(image.find(record) != std::string::npos, bool{QORT_EXPECT_LINE_TABLE}) << name;
  }
}

}  // namespace
