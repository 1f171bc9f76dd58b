/*
 * Runs a child on a pseudo-terminal whose far side is a libvterm screen held in the test's
 * process. What the child writes is read from the master, appended to a record and fed to
 * libvterm, which updates its cells and may call back with a reply that goes into the master like
 * typed input. No thread does this: bytes move only while one of the pumping or waiting methods
 * runs, so the screen is as current as the last of those calls. Content fed before the start is on
 * the screen, but not in the record.
 */
#include "tests/e2e/vterm_terminal.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vterm.h>

#include <cstring>
#include <string_view>

#include "platform/cp437.h"
#include "platform/posix/clock.h"

namespace qort::e2e {
namespace {

using support::kExitStatusOfStartFailure;
using support::kSignalStatusBase;
// Longest wait of one pump round, so deadlines and conditions are looked at again about every 10
// ms even when the child is silent.
constexpr int kPumpSliceMilliseconds = 10;
constexpr int kDrainRounds = 3;
constexpr int kTypePumpMilliseconds = 50;
constexpr char kCursorQuery[] = "\x1b[6n";

// The SGR palette orders its colours red-green-blue, the text palette blue-green-red.
int TextPaletteColour(int sgrIndex) {
  // Swaps bits 0 and 2, red and blue, and keeps green and the bright bit: SGR 9 gives 8 |
  // kSwapped[1] = 8 | 4 = 12.
  constexpr int kSwapped[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  return (sgrIndex & ~7) | kSwapped[sgrIndex & 7];
}

void SetNonBlocking(int fd) {
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
}

// The master is non-blocking, so a full pty gives EAGAIN or a short write; the rest is retried
// after a short poll. Any other error drops what remains.
void WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t done = write(fd, bytes.data(), bytes.size());
    if (done < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN) {
        pollfd wait{fd, POLLOUT, 0};
        poll(&wait, 1, kPumpSliceMilliseconds);
        continue;
      }
      return;
    }
    bytes.remove_prefix(static_cast<std::size_t>(done));
  }
}

}  // namespace

VtermTerminal::VtermTerminal(int rows, int columns)
    : rows_(rows), columns_(columns), vterm_(vterm_new(rows, columns)) {
  vterm_set_utf8(vterm_, 1);
  // libvterm keeps this pointer for its replies, so the object must stay at its address.
  vterm_output_set_callback(vterm_, &VtermTerminal::OutputCallback, this);
  screen_ = vterm_obtain_screen(vterm_);
  vterm_screen_reset(screen_, 1);
}

VtermTerminal::~VtermTerminal() {
  // The child goes first: closing the master under a live one would hang up its terminal.
  child_.Kill();
  for (int fd : {master_, slave_}) {
    if (fd >= 0) close(fd);
  }
  vterm_free(vterm_);
}

void VtermTerminal::OutputCallback(const char* bytes, size_t length, void* user) {
  auto* self = static_cast<VtermTerminal*>(user);
  // Called from inside Feed. Replies to content fed before Start are dropped, since there is no
  // master yet; with the option off, every reply of libvterm is dropped, not just cursor
  // positions.
  if (self->answerCursorQueries_ && self->master_ >= 0) {
    WriteAll(self->master_, std::string_view(bytes, length));
  }
}

void VtermTerminal::Feed(std::string_view bytes) {
  vterm_input_write(vterm_, bytes.data(), bytes.size());
}

bool VtermTerminal::Start(const std::vector<std::string>& argv) {
  return Start(argv, Options{});
}

bool VtermTerminal::Start(const std::vector<std::string>& argv, const Options& options) {
  if (argv.empty() || child_.Pid() > 0) return false;
  answerCursorQueries_ = options.answerCursorQueries;
  master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) return false;
  const char* slaveName = ptsname(master_);
  if (slaveName == nullptr) return false;
  // ptsname returns a static buffer that a later call may overwrite. The copy must also outlive
  // child_.Start below, because the hook holds a bare pointer into it.
  const std::string slavePath = slaveName;
  slave_ = open(slavePath.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (slave_ < 0) return false;
  winsize size{};
  size.ws_row = static_cast<unsigned short>(rows_);
  size.ws_col = static_cast<unsigned short>(columns_);
  ioctl(master_, TIOCSWINSZ, &size);
  if (options.stopBackgroundWriters) {
    termios mode;
    tcgetattr(slave_, &mode);
    mode.c_lflag |= TOSTOP;
    tcsetattr(slave_, TCSANOW, &mode);
  }
  // Taken after TOSTOP is set, so that ModeUnchanged does not count that flag as the child's
  // change.
  tcgetattr(slave_, &modeBefore_);
  // Only the master: the slave is a separate open file, so its flags, which SharedDescriptorFlags
  // reports, stay as they were opened.
  SetNonBlocking(master_);

  const bool controllingTerminal = options.controllingTerminal;
  const bool stdinFromTerminal = options.stdinFromTerminal && controllingTerminal;
  const bool background = options.background;
  support::ChildOptions child;
  child.input =
      stdinFromTerminal ? support::ChildHandle::Descriptor(slave_) : support::ChildHandle::Null();
  if (options.outputToTerminal && controllingTerminal) {
    child.output = support::ChildHandle::Descriptor(slave_);
  }
  if (options.errorDescriptor >= 0) {
    child.error = support::ChildHandle::Descriptor(options.errorDescriptor);
  } else if (options.errorToTerminal && controllingTerminal) {
    child.error = support::ChildHandle::Descriptor(slave_);
  }
  // libvterm is an xterm with colours, whatever terminal the test itself runs in, and no
  // colours are asked away (an empty NO_COLOR asks for nothing); the options' entries replace
  // these.
  child.environment = {"TERM=xterm", "NO_COLOR="};
  // An entry displaces whatever has the same name so far: "TERM=dumb" removes "TERM=xterm" before
  // it is added. Without '=', find gives npos and the whole entry is the name.
  for (const std::string& entry : options.environment) {
    const std::string_view name = std::string_view(entry).substr(0, entry.find('='));
    std::erase_if(child.environment, [&](const std::string& preset) {
      return std::string_view(preset).substr(0, preset.find('=')) == name;
    });
    child.environment.push_back(entry);
  }
  child.beforeStart = [controllingTerminal, background, path = slavePath.c_str()] {
    if (controllingTerminal) {
      // TIOCSCTTY succeeds only for a session leader, so this hook relies on the child already
      // leading its own session.
      const int terminal = open(path, O_RDWR | O_CLOEXEC);
      if (terminal < 0 || ioctl(terminal, TIOCSCTTY, 0) != 0) _exit(kExitStatusOfStartFailure);
    }
    if (!background) return;
    // The session leader keeps the terminal's foreground group; the program runs in a group
    // of its own, and its status is passed on.
    const pid_t program = fork();
    if (program < 0) _exit(kExitStatusOfStartFailure);
    // Only this inner process leaves the hook to become the program. Outside the foreground group,
    // its terminal reads raise SIGTTIN, and with TOSTOP its writes raise SIGTTOU.
    if (program == 0) {
      setpgid(0, 0);
      return;
    }
    int status = 0;
    while (waitpid(program, &status, 0) < 0 && errno == EINTR) {
    }
    // A program killed by signal 9 makes the leader exit normally with 128 + 9 = 137.
    _exit(WIFEXITED(status) ? WEXITSTATUS(status) : kSignalStatusBase + WTERMSIG(status));
  };
  return child_.Start(argv, child);
}

void VtermTerminal::PumpTerminal(int milliseconds) {
  if (master_ < 0) return;
  pollfd terminal = {master_, POLLIN, 0};
  poll(&terminal, 1, milliseconds);
  std::string bytes;
  // Read whatever poll said; when nothing is there, bytes stays empty and the screen is untouched.
  support::ReadAvailable(master_, &bytes);
  if (!bytes.empty()) {
    terminalOutput_ += bytes;
    Feed(bytes);
  }
}

void VtermTerminal::PumpOnce(int milliseconds) {
  PumpTerminal(milliseconds);
  child_.Poll();
}

void VtermTerminal::DrainTerminal() {
  // Whatever the child wrote is already in the pty.
  for (int round = 0; round < kDrainRounds; ++round) PumpTerminal(0);
}

void VtermTerminal::Type(std::string_view bytes) {
  if (master_ >= 0) WriteAll(master_, bytes);
  Pump(kTypePumpMilliseconds);
}

void VtermTerminal::Pump(int milliseconds) {
  const std::int64_t deadline = NowMilliseconds() + milliseconds;
  // At least one round runs, even for 0 milliseconds or a child that has ended.
  do {
    PumpOnce(kPumpSliceMilliseconds);
  } while (NowMilliseconds() < deadline && Running());
  if (child_.Ended()) {
    child_.Wait(0);  // reads the pipes to their end
    DrainTerminal();
  }
}

bool VtermTerminal::WaitFor(const std::function<bool()>& condition, int timeoutMilliseconds) {
  const std::int64_t deadline = NowMilliseconds() + timeoutMilliseconds;
  // The condition is tested before the deadline, so a timeout of 0 still tests it once and the
  // last round's output counts. The child's end does not stop the loop.
  while (!condition()) {
    if (NowMilliseconds() >= deadline) return false;
    PumpOnce(kPumpSliceMilliseconds);
  }
  return true;
}

bool VtermTerminal::WaitForText(std::string_view text, int timeoutMilliseconds) {
  return WaitFor(
      [&] {
        // Rows are searched one by one, so text that wraps at the right edge is not found.
        for (int row = 0; row < rows_; ++row) {
          if (RowText(row).find(text) != std::string::npos) return true;
        }
        return false;
      },
      timeoutMilliseconds);
}

bool VtermTerminal::WaitForExit(int timeoutMilliseconds) {
  if (child_.Pid() <= 0) return false;
  // The terminal is pumped during the wait; otherwise a child that fills the pty would block in
  // its write and never end.
  const bool ended = child_.Wait(timeoutMilliseconds, [this](int slice) { PumpTerminal(slice); });
  DrainTerminal();
  return ended;
}

void VtermTerminal::SignalChild(int signalNumber) {
  child_.Signal(signalNumber);
}

VtermTerminal::Cell VtermTerminal::CellAt(int row, int column) const {
  VTermScreenCell cell;
  // If libvterm does not fill the cell, the zeroes read as a blank in default colours.
  std::memset(&cell, 0, sizeof cell);
  vterm_screen_get_cell(screen_, VTermPos{row, column}, &cell);
  Cell result;
  result.glyph = cell.chars[0] == 0 ? U' ' : static_cast<char32_t>(cell.chars[0]);
  result.byte = Cp437ByteOfGlyph(result.glyph);
  // Only indexed colours are translated; a default or direct RGB colour leaves both numbers at -1.
  if (!VTERM_COLOR_IS_DEFAULT_FG(&cell.fg) && VTERM_COLOR_IS_INDEXED(&cell.fg)) {
    result.terminalForeground = cell.fg.indexed.idx;
    result.foreground = TextPaletteColour(result.terminalForeground);
  }
  if (!VTERM_COLOR_IS_DEFAULT_BG(&cell.bg) && VTERM_COLOR_IS_INDEXED(&cell.bg)) {
    result.terminalBackground = cell.bg.indexed.idx;
    result.background = TextPaletteColour(result.terminalBackground);
  }
  result.bold = cell.attrs.bold != 0;
  result.blink = cell.attrs.blink != 0;
  return result;
}

std::string VtermTerminal::RowText(int row) const {
  std::string text;
  for (int column = 0; column < columns_; ++column) {
    const int byte = CellAt(row, column).byte;
    text.push_back(byte < 0 ? '?' : static_cast<char>(byte));
  }
  return text;
}

std::string VtermTerminal::RowTextTrimmed(int row) const {
  std::string text = RowText(row);
  // For an all-blank row the search gives npos, and npos + 1 wraps to 0, which erases everything.
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

VtermTerminal::Position VtermTerminal::Cursor() const {
  VTermPos position;
  vterm_state_get_cursorpos(vterm_obtain_state(vterm_), &position);
  return Position{position.row, position.col};
}

int VtermTerminal::CursorQueryCount() const {
  int count = 0;
  // Searches the whole record rather than single reads, so a query split between two reads still
  // counts.
  for (std::size_t at = terminalOutput_.find(kCursorQuery); at != std::string::npos;
       at = terminalOutput_.find(kCursorQuery, at + 1)) {
    ++count;
  }
  return count;
}

int VtermTerminal::SharedDescriptorFlags() const {
  return slave_ >= 0 ? fcntl(slave_, F_GETFL) : -1;
}

termios VtermTerminal::ModeNow() const {
  termios mode{};
  if (slave_ >= 0) tcgetattr(slave_, &mode);
  return mode;
}

// Line speeds are not compared. Before Start both modes are all zeroes, so the result is true.
bool VtermTerminal::ModeUnchanged() const {
  const termios now = ModeNow();
  return now.c_iflag == modeBefore_.c_iflag && now.c_oflag == modeBefore_.c_oflag &&
         now.c_cflag == modeBefore_.c_cflag && now.c_lflag == modeBefore_.c_lflag &&
         std::memcmp(now.c_cc, modeBefore_.c_cc, sizeof now.c_cc) == 0;
}

}  // namespace qort::e2e
