#include "platform/posix/terminal_device.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include "platform/posix/clock.h"
#include "platform/posix/posix_signals.h"

namespace qort {
namespace {

constexpr char kTerminalPath[] = "/dev/tty";
constexpr char kCursorQuery[] = "\x1b[6n";
constexpr char kEscape = '\x1b';
constexpr int kLastStandardHandle = 2;
constexpr std::size_t kCursorReplyCapacity = 16;

// The mode to put back, for RestoreTerminalMode, which may run inside a signal handler.
termios savedMode;
volatile sig_atomic_t savedModeDescriptor = -1;  // -1: nothing to put back

// Remembers `mode` as the one to put back, unless one is remembered already.
void RememberMode(int fd, const termios& mode) {
  if (savedModeDescriptor >= 0) return;
  savedMode = mode;
  savedModeDescriptor = fd;
}

// Parses "ESC [ row ; column R" at the end of `reply`.
bool ParseCursorReply(const char* reply, std::size_t length, std::uint16_t* row,
                      std::uint16_t* column) {
  if (length < 6 || reply[0] != kEscape || reply[1] != '[' || reply[length - 1] != 'R') {
    return false;
  }
  unsigned numbers[2] = {0, 0};
  int index = 0;
  for (std::size_t i = 2; i + 1 < length; ++i) {
    if (reply[i] == ';' && index == 0) {
      index = 1;
    } else if (reply[i] >= '0' && reply[i] <= '9' && numbers[index] < 10000) {
      numbers[index] = numbers[index] * 10 + static_cast<unsigned>(reply[i] - '0');
    } else {
      return false;
    }
  }
  if (index != 1 || numbers[0] == 0 || numbers[1] == 0) return false;
  *row = static_cast<std::uint16_t>(numbers[0] - 1);
  *column = static_cast<std::uint16_t>(numbers[1] - 1);
  return true;
}

}  // namespace

TerminalSignalsBlocked::TerminalSignalsBlocked() {
  sigset_t blocked;
  sigemptyset(&blocked);
  sigaddset(&blocked, SIGTTOU);
  sigaddset(&blocked, SIGTTIN);
  BlockSignalsForGood(blocked, &previous_);
}

TerminalSignalsBlocked::~TerminalSignalsBlocked() {
  sigprocmask(SIG_SETMASK, &previous_, nullptr);
}

void KeepOutputStopsBlocked() {
  sigset_t blocked;
  sigemptyset(&blocked);
  sigaddset(&blocked, SIGTTOU);
  // Not through the must-complete bookkeeping, which a signal handler may not touch: the
  // process ends after the text, so no section's end puts the mask back.
  sigprocmask(SIG_BLOCK, &blocked, nullptr);
}

int TerminalDevice::Descriptor() {
  if (!openTried_) {
    openTried_ = true;
    // Non-blocking: neither the open nor any read or write may hang the program.
    fd_ = open(kTerminalPath, O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    if (fd_ >= 0 && fd_ <= kLastStandardHandle) {
      // A standard handle closed at the start stays closed: nothing meant for it may reach
      // the terminal.
      const int moved = fcntl(fd_, F_DUPFD_CLOEXEC, kLastStandardHandle + 1);
      close(fd_);
      fd_ = moved;
    }
    if (fd_ >= 0) stopsBlocked_.emplace();
  }
  return fd_;
}

int TerminalDevice::ScreenDescriptor() {
  if (!screenChosen_) {
    screenChosen_ = true;
    // Only on the caller's own controlling terminal does the session query succeed.
    if (tcgetsid(STDERR_FILENO) >= 0) {
      screenFd_ = Descriptor() >= 0 ? Descriptor() : STDERR_FILENO;
    } else if (errno == ENOTTY && isatty(STDERR_FILENO)) {
      screenFd_ = STDERR_FILENO;
    }
  }
  return screenFd_;
}

bool TerminalDevice::InForeground() {
  const int fd = Descriptor();
  return fd >= 0 && tcgetpgrp(fd) == getpgrp();
}

bool TerminalDevice::WindowSize(std::uint16_t* columns, std::uint16_t* rows) {
  const int fd = ScreenDescriptor();
  winsize size{};
  if (fd < 0 || ioctl(fd, TIOCGWINSZ, &size) != 0 || size.ws_col == 0 || size.ws_row == 0) {
    return false;
  }
  *columns = size.ws_col;
  *rows = size.ws_row;
  return true;
}

bool TerminalDevice::WaitUntilWritable(int fd) {
  pollfd ready{fd, POLLOUT, 0};
  if (fd == fd_ && InForeground()) return poll(&ready, 1, -1) > 0 || errno == EINTR;
  const std::int64_t now = NowMilliseconds();
  if (backgroundDeadline_ < 0) backgroundDeadline_ = now + kBackgroundWaitMilliseconds;
  const std::int64_t left = backgroundDeadline_ - now;
  if (left > 0 && (poll(&ready, 1, static_cast<int>(left)) > 0 || errno == EINTR)) return true;
  dropped_ = true;
  return false;
}

bool TerminalDevice::Write(const char* bytes, std::size_t count) {
  const int fd = ScreenDescriptor();
  if (fd < 0 || dropped_) return false;
  while (count > 0) {
    const ssize_t done = write(fd, bytes, count);
    if (done > 0) {
      bytes += done;
      count -= static_cast<std::size_t>(done);
      continue;
    }
    if (done < 0 && errno == EINTR) continue;
    if (done < 0 && errno == EAGAIN && WaitUntilWritable(fd)) continue;
    return false;
  }
  return true;
}

void TerminalDevice::KeepTypeAhead(char byte) {
  if (typeAheadLength_ < kTypeAheadCapacity) typeAhead_[typeAheadLength_++] = byte;
}

std::size_t TerminalDevice::TakeTypeAhead(char* target, std::size_t capacity) {
  std::size_t taken = 0;
  while (taken < capacity && taken < typeAheadLength_) {
    target[taken] = typeAhead_[taken];
    ++taken;
  }
  for (std::size_t i = taken; i < typeAheadLength_; ++i) typeAhead_[i - taken] = typeAhead_[i];
  typeAheadLength_ -= taken;
  return taken;
}

bool TerminalDevice::QueryCursor(std::uint16_t* row, std::uint16_t* column) {
  const int fd = Descriptor();
  if (fd < 0 || ScreenDescriptor() != fd || !InForeground()) return false;
  termios old;
  if (tcgetattr(fd, &old) != 0) return false;
  termios quiet = old;
  quiet.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
  quiet.c_cc[VMIN] = 0;
  quiet.c_cc[VTIME] = 0;
  const bool remembered = savedModeDescriptor < 0;
  RememberMode(fd, old);
  // TCSANOW: TCSAFLUSH would throw away what the user typed ahead.
  if (tcsetattr(fd, TCSANOW, &quiet) != 0) {
    if (remembered) savedModeDescriptor = -1;
    return false;
  }
  // In non-canonical mode a line not yet ended counts too.
  int pending = 0;
  const bool keysWaiting = ioctl(fd, FIONREAD, &pending) != 0 || pending > 0;
  bool answered = false;
  if (!keysWaiting && Write(kCursorQuery, sizeof kCursorQuery - 1)) {
    // One byte at a time, so that nothing after the reply is taken from the terminal.
    char reply[kCursorReplyCapacity];
    std::size_t length = 0;
    const std::int64_t deadline = NowMilliseconds() + kCursorReplyTimeoutMilliseconds;
    while (!answered) {
      const std::int64_t left = deadline - NowMilliseconds();
      if (left <= 0) break;
      pollfd ready{fd, POLLIN, 0};
      const int polled = poll(&ready, 1, static_cast<int>(left));
      if (polled < 0 && errno == EINTR) continue;
      if (polled <= 0) break;
      char byte;
      const ssize_t got = read(fd, &byte, 1);
      if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
      if (got <= 0) break;
      if (length == 0 && byte != kEscape) {
        KeepTypeAhead(byte);
        continue;
      }
      if (length == kCursorReplyCapacity || (length == 1 && byte != '[')) {
        // Not the reply after all: keys typed ahead.
        for (std::size_t i = 0; i < length; ++i) KeepTypeAhead(reply[i]);
        length = 0;
        if (byte != kEscape) {
          KeepTypeAhead(byte);
          continue;
        }
      }
      reply[length++] = byte;
      if (length > 2 && byte >= 0x40 && byte <= 0x7E) {
        answered = ParseCursorReply(reply, length, row, column);
        if (!answered) {
          for (std::size_t i = 0; i < length; ++i) KeepTypeAhead(reply[i]);
        }
        length = 0;
      }
    }
    for (std::size_t i = 0; i < length; ++i) KeepTypeAhead(reply[i]);
  }
  tcsetattr(fd, TCSANOW, &old);
  if (remembered) savedModeDescriptor = -1;
  return answered;
}

bool TerminalDevice::EnterKeyMode() {
  if (keyMode_) return true;
  const int fd = Descriptor();
  if (fd < 0 || !InForeground()) return false;
  termios old;
  if (tcgetattr(fd, &old) != 0) return false;
  termios keys = old;
  keys.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
  keys.c_cc[VMIN] = 1;
  keys.c_cc[VTIME] = 0;
  RememberMode(fd, old);
  if (tcsetattr(fd, TCSANOW, &keys) != 0) return false;
  keyMode_ = true;
  return true;
}

void RestoreTerminalMode() {
  const int fd = savedModeDescriptor;
  if (fd < 0) return;
  // The terminal's stop signals are blocked since it was opened: the restore cannot stop a
  // process that has gone to the background.
  tcsetattr(fd, TCSANOW, &savedMode);
}

}  // namespace qort
