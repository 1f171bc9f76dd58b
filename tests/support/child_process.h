// The one way tests run a program in a child process: its standard handles laid out as asked,
// what it writes to captured handles read back, and never waited for without a limit. A child
// that outlives its time is killed, and the test is told.
//
//   ChildProcess child;
//   ChildOptions options;                           // stdin /dev/null, stdout and stderr
//   options.environment = {"LANG=C"};               // captured, a session of its own
//   ASSERT_TRUE(child.Start({"/bin/echo", "hi"}, options));
//   ASSERT_TRUE(child.Wait(5000));                  // false: killed after 5 s
//   EXPECT_EQ(child.ExitStatus(), 0);               // exit code, or 128 + the signal
//   EXPECT_EQ(child.Output(), "hi\n");
//
// A test that must do something while the child runs (read a terminal, answer a tracer's
// stops) hands Wait a pump, called over and over for a slice of time each, and a handler for
// the stops of a traced child, which must let the child go on.
#ifndef QORT_TESTS_SUPPORT_CHILD_PROCESS_H_
#define QORT_TESTS_SUPPORT_CHILD_PROCESS_H_

#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

namespace qort::support {

// The exit code of a child that could not start its program.
inline constexpr int kExitStatusOfStartFailure = 127;
// ExitStatus of a child ended by a signal: this plus the signal's number, as shells give it.
inline constexpr int kSignalStatusBase = 128;

// What one standard handle of the child is.
class ChildHandle {
 public:
  // /dev/null, read-only for standard input and write-only for the others.
  static ChildHandle Null() { return ChildHandle(Kind::kNull, -1); }
  static ChildHandle Closed() { return ChildHandle(Kind::kClosed, -1); }
  // A pipe that the runner reads into Output() or Error() (standard output and error only).
  static ChildHandle Captured() { return ChildHandle(Kind::kCaptured, -1); }
  // A descriptor of the test's own, duplicated into the handle (the test keeps and closes it).
  static ChildHandle Descriptor(int fd) { return ChildHandle(Kind::kDescriptor, fd); }

 private:
  friend class ChildProcess;
  enum class Kind { kNull, kClosed, kCaptured, kDescriptor };
  ChildHandle(Kind kind, int fd) : kind_(kind), fd_(fd) {}
  Kind kind_;
  int fd_;
};

struct ChildOptions {
  ChildHandle input = ChildHandle::Null();
  ChildHandle output = ChildHandle::Captured();
  ChildHandle error = ChildHandle::Captured();
  // A session of its own: no controlling terminal until it takes one, and its own process
  // group, which Signal and the kill on a timeout reach as a whole.
  bool newSession = true;
  // "NAME=value" entries that replace the test's own entry of that name, or are added; an
  // entry "NAME" alone takes the variable out.
  std::vector<std::string> environment;
  // The program gets no argv at all, not even its own name.
  bool emptyArgv = false;
  // Runs in the child just before the program starts: the handles are laid out, every other
  // descriptor is closed, the signal mask is empty and the usual signals have their default
  // actions. Only async-signal-safe calls; it may end the child with _exit.
  std::function<void()> beforeStart;
};

// Reads what the non-blocking `fd` holds now into `target`; false at its end or on an error.
bool ReadAvailable(int fd, std::string* target);

class ChildProcess {
 public:
  // Called while waiting; may block for at most the slice it is given.
  using Pump = std::function<void(int sliceMilliseconds)>;
  // Called with the wait status of each stop of a traced child; must let the child go on.
  using StopHandler = std::function<void(int waitStatus)>;

  ChildProcess() = default;
  // A child still running is killed.
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // Starts argv[0] (a path). False when the child cannot be set up; a program that cannot be
  // run ends with exit code 127.
  bool Start(const std::vector<std::string>& argv, const ChildOptions& options = {});

  // Waits until the child has ended and its captured handles are read to their end. After
  // `timeoutMilliseconds` the child is killed (SIGKILL) and false is given.
  bool Wait(int timeoutMilliseconds, const Pump& pump = {}, const StopHandler& stopped = {});
  // Reads what the captured handles hold now and notes the child's end, without waiting.
  // Gives whether it has ended.
  bool Poll(const StopHandler& stopped = {});
  // Sends a signal to the child's process group (to the child alone without a session).
  void Signal(int signalNumber);
  // Ends the child at once (SIGKILL) and reaps it.
  void Kill();

  pid_t Pid() const { return pid_; }
  bool Running() const { return pid_ > 0 && !ended_; }
  bool Ended() const { return ended_; }
  // The wait status as waitpid gave it, for WIFSIGNALED and the like; 0 while running.
  int WaitStatus() const { return waitStatus_; }
  // The exit code, or 128 + the signal that ended the child; -1 while it runs.
  int ExitStatus() const;
  const std::string& Output() const { return output_; }
  const std::string& Error() const { return error_; }

 private:
  void ReadCaptured();
  void Reap(bool block, const StopHandler& stopped);
  void DrainCaptured();
  void CloseCaptured();

  pid_t pid_ = -1;
  bool ownSession_ = false;
  bool ended_ = false;
  int waitStatus_ = 0;
  int outputPipe_ = -1;
  int errorPipe_ = -1;
  std::string output_;
  std::string error_;
};

}  // namespace qort::support

#endif  // QORT_TESTS_SUPPORT_CHILD_PROCESS_H_
