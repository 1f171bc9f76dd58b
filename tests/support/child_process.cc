/*
 * Runs one program at a time as a child and gathers what it writes. Start prepares arguments,
 * environment and pipes, then forks; the child lays out its handles and execs while the parent
 * keeps the read ends. From then on Wait loops over Poll, which empties the pipes and asks for a
 * status change, until the child has ended or the deadline passes. Both ways out of that loop
 * drain and close the pipes, and ended_ is the flag that stops later signals and reaps.
 */
#include "tests/support/child_process.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>

#include "platform/posix/clock.h"

extern char** environ;

namespace qort::support {
namespace {

constexpr int kStandardHandles = 3;
constexpr int kWaitSliceMilliseconds = 2;
// After the end, how long the captured handles may stay open (held by something the child
// left behind) before the test stops reading them.
constexpr int kDrainLimitMilliseconds = 1000;
// An ignored signal stays ignored across execve, so without this reset the program would inherit
// whatever the test process ignores.
constexpr int kSignalsSetToDefault[] = {SIGINT,  SIGQUIT, SIGTERM, SIGHUP,
                                        SIGTTOU, SIGTTIN, SIGTSTP, SIGPIPE};

// Without an equals sign find gives npos and the whole entry comes back, so "LANG=C" and a bare
// "LANG" both yield "LANG".
std::string NameOf(const std::string& entry) {
  return entry.substr(0, entry.find('='));
}

// The test's environment with `changes` put in; a change that is a name alone takes that
// variable out.
std::vector<std::string> EnvironmentWith(const std::vector<std::string>& changes) {
  std::vector<std::string> environment;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string current = *entry;
    bool replaced = false;
    for (const std::string& change : changes) replaced |= NameOf(change) == NameOf(current);
    if (!replaced) environment.push_back(current);
  }
  for (const std::string& change : changes) {
    if (change.find('=') != std::string::npos) environment.push_back(change);
  }
  return environment;
}

// The pointers borrow the strings' own buffers, so `texts` must outlive the result and stay
// unchanged. The closing null is the end mark execve looks for.
std::vector<char*> Pointers(std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  for (std::string& text : texts) pointers.push_back(text.data());
  pointers.push_back(nullptr);
  return pointers;
}

}  // namespace

bool ReadAvailable(int fd, std::string* target) {
  char buffer[4096];
  for (;;) {
    const ssize_t got = read(fd, buffer, sizeof buffer);
    if (got > 0) {
      target->append(buffer, static_cast<std::size_t>(got));
      continue;
    }
    if (got < 0 && errno == EINTR) continue;
    // True means the descriptor is empty for now but still open. A read of 0 bytes, the end of the
    // data, gives false like a real error.
    return got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
  }
}

ChildProcess::~ChildProcess() {
  if (Running()) Kill();
  CloseCaptured();
}

bool ChildProcess::Start(const std::vector<std::string>& argv, const ChildOptions& options) {
  if (argv.empty() || pid_ > 0) return false;
  // Everything the child needs is made here: after fork only async-signal-safe calls.
  std::vector<std::string> arguments = argv;
  std::vector<char*> args = Pointers(arguments);
  std::vector<std::string> environment = EnvironmentWith(options.environment);
  std::vector<char*> envp = Pointers(environment);
  char* noArguments[] = {nullptr};
  rlimit descriptors{};
  getrlimit(RLIMIT_NOFILE, &descriptors);
  const int highestDescriptor =
      descriptors.rlim_cur == RLIM_INFINITY ? 65536 : static_cast<int>(descriptors.rlim_cur);

  const ChildHandle* handles[kStandardHandles] = {&options.input, &options.output, &options.error};
  int capture[kStandardHandles][2] = {{-1, -1}, {-1, -1}, {-1, -1}};
  for (int fd = 1; fd < kStandardHandles; ++fd) {
    if (handles[fd]->kind_ == ChildHandle::Kind::kCaptured && pipe2(capture[fd], O_CLOEXEC) != 0) {
      return false;
    }
  }

  pid_ = fork();
  if (pid_ < 0) return false;
  if (pid_ == 0) {
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    for (int signalNumber : kSignalsSetToDefault) signal(signalNumber, SIG_DFL);
    if (options.newSession) setsid();
    // Every source is opened before any handle is replaced or closed, so that none of them
    // takes the number of a handle that is to stay closed.
    int source[kStandardHandles];
    for (int fd = 0; fd < kStandardHandles; ++fd) {
      switch (handles[fd]->kind_) {
        case ChildHandle::Kind::kNull:
          source[fd] = open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
          break;
        case ChildHandle::Kind::kClosed:
          source[fd] = -1;
          break;
        case ChildHandle::Kind::kCaptured:
          source[fd] = capture[fd][1];
          break;
        case ChildHandle::Kind::kDescriptor:
          source[fd] = handles[fd]->fd_;
          break;
      }
    }
    // A source that is itself a standard handle (the test may run with one closed) moves
    // above them first, so that laying out one handle cannot overwrite another's source.
    for (int fd = 0; fd < kStandardHandles; ++fd) {
      if (source[fd] >= 0 && source[fd] < kStandardHandles) {
        // F_DUPFD picks the lowest free number from 3 up. If the output's source is descriptor 0,
        // it moves to 3 or higher, and the dup2 of the input onto 0 then leaves it intact.
        source[fd] = fcntl(source[fd], F_DUPFD, kStandardHandles);
        if (source[fd] < 0) _exit(kExitStatusOfStartFailure);
      }
    }
    for (int fd = 0; fd < kStandardHandles; ++fd) {
      if (source[fd] >= 0 && dup2(source[fd], fd) < 0) _exit(kExitStatusOfStartFailure);
    }
    for (int fd = 0; fd < kStandardHandles; ++fd) {
      if (source[fd] < 0) close(fd);
    }
    // This also closes the sources just duplicated and the child's copies of the pipe ends. Where
    // the call fails, the loop closes each number below the descriptor limit instead.
    if (close_range(kStandardHandles, ~0U, 0) != 0) {
      for (int fd = kStandardHandles; fd < highestDescriptor; ++fd) close(fd);
    }
    if (options.beforeStart) options.beforeStart();
    execve(args[0], options.emptyArgv ? noArguments : args.data(), envp.data());
    // Reached only when execve fails. _exit skips the exit handlers and stdio buffers copied from
    // the test process.
    _exit(kExitStatusOfStartFailure);
  }
  ownSession_ = options.newSession;
  for (int fd = 1; fd < kStandardHandles; ++fd) {
    // The parent must drop its write ends, or the pipes would never report their end, even after
    // the child is gone.
    if (capture[fd][1] >= 0) close(capture[fd][1]);
    if (capture[fd][0] >= 0) fcntl(capture[fd][0], F_SETFL, O_NONBLOCK);
  }
  outputPipe_ = capture[STDOUT_FILENO][0];
  errorPipe_ = capture[STDERR_FILENO][0];
  return true;
}

bool ChildProcess::Wait(int timeoutMilliseconds, const Pump& pump, const StopHandler& stopped) {
  if (pid_ <= 0) return false;
  const std::int64_t deadline = NowMilliseconds() + timeoutMilliseconds;
  while (!Poll(stopped)) {
    // Checked only after a Poll, so a child that has already ended counts as finished even with a
    // timeout of 0.
    if (NowMilliseconds() >= deadline) {
      Kill();
      DrainCaptured();
      return false;
    }
    if (pump) {
      pump(kWaitSliceMilliseconds);
    } else {
      // poll skips negative descriptors, so a pipe already closed costs nothing, and with both
      // closed this is a plain sleep of one slice.
      pollfd fds[2] = {{outputPipe_, POLLIN, 0}, {errorPipe_, POLLIN, 0}};
      poll(fds, 2, kWaitSliceMilliseconds);
    }
  }
  DrainCaptured();
  return true;
}

bool ChildProcess::Poll(const StopHandler& stopped) {
  ReadCaptured();
  Reap(false, stopped);
  return ended_;
}

void ChildProcess::Signal(int signalNumber) {
  // A negative pid addresses the whole process group. The Running check matters because a reaped
  // child's number may be given to another process.
  if (Running()) kill(ownSession_ ? -pid_ : pid_, signalNumber);
}

void ChildProcess::Kill() {
  if (!Running()) return;
  if (ownSession_) kill(-pid_, SIGKILL);
  // The child calls setsid itself after the fork, so its group may not exist yet when the group
  // kill is sent; this one reaches it regardless.
  kill(pid_, SIGKILL);
  Reap(true, {});
}

int ChildProcess::ExitStatus() const {
  if (!ended_) return -1;
  if (WIFEXITED(waitStatus_)) return WEXITSTATUS(waitStatus_);
  // A child ended by SIGTERM, number 15, gives 128 + 15 = 143.
  if (WIFSIGNALED(waitStatus_)) return kSignalStatusBase + WTERMSIG(waitStatus_);
  return -1;
}

void ChildProcess::ReadCaptured() {
  if (outputPipe_ >= 0 && !ReadAvailable(outputPipe_, &output_)) {
    close(outputPipe_);
    outputPipe_ = -1;
  }
  if (errorPipe_ >= 0 && !ReadAvailable(errorPipe_, &error_)) {
    close(errorPipe_);
    errorPipe_ = -1;
  }
}

void ChildProcess::Reap(bool block, const StopHandler& stopped) {
  while (pid_ > 0 && !ended_) {
    int status = 0;
    const pid_t got = waitpid(pid_, &status, (block ? 0 : WNOHANG) | __WALL);
    if (got < 0 && errno == EINTR) continue;
    // With WNOHANG a result of 0 means nothing has changed yet. After a stop the loop asks again,
    // so several pending changes are handled in one call.
    if (got != pid_) return;
    if (WIFEXITED(status) || WIFSIGNALED(status)) {
      ended_ = true;
      waitStatus_ = status;
    } else if (WIFSTOPPED(status) && stopped) {
      stopped(status);
    }
  }
}

void ChildProcess::DrainCaptured() {
  const std::int64_t deadline = NowMilliseconds() + kDrainLimitMilliseconds;
  for (;;) {
    ReadCaptured();
    // The end comes only when every holder of the write end has closed it. A background process
    // left by the child can delay that, hence the deadline.
    if ((outputPipe_ < 0 && errorPipe_ < 0) || NowMilliseconds() >= deadline) break;
    pollfd fds[2] = {{outputPipe_, POLLIN, 0}, {errorPipe_, POLLIN, 0}};
    poll(fds, 2, kWaitSliceMilliseconds);
  }
  CloseCaptured();
}

void ChildProcess::CloseCaptured() {
  for (int* fd : {&outputPipe_, &errorPipe_}) {
    if (*fd >= 0) close(*fd);
    *fd = -1;
  }
}

}  // namespace qort::support
