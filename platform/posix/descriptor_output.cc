#include "platform/posix/descriptor_output.h"

#include <errno.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

namespace qort {
namespace {

// A descriptor that takes no more (a non-blocking pipe nobody reads) gets this long.
constexpr int kStalledWriteWaitMilliseconds = 1000;

// For a descriptor that takes no more for now: true when it does again within the wait.
bool Writable(int fd) {
  pollfd ready{fd, POLLOUT, 0};
  return poll(&ready, 1, kStalledWriteWaitMilliseconds) > 0;
}

}  // namespace

bool DescriptorOutput::Write(const char* bytes, std::size_t count) {
  if (!brokenPipeIgnored_) {
    // A reader that went away must not end the program by a signal: the text is lost, the
    // exit code stays the program's.
    struct sigaction ignore = {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGPIPE, &ignore, nullptr);
    brokenPipeIgnored_ = true;
  }
  for (std::size_t written = 0; written < count;) {
    const ssize_t done = write(fd_, bytes + written, count - written);
    if (done < 0 && (errno == EINTR || (errno == EAGAIN && Writable(fd_)))) continue;
    if (done <= 0) return false;
    written += static_cast<std::size_t>(done);
  }
  return true;
}

}  // namespace qort
