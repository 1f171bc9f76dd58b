// The terminals that the terminal video and keyboard use. The screen is the terminal that
// standard error is; the keys come from the controlling terminal (/dev/tty); most often the
// two are one. It is opened on first need, and never blocks or stops a background process:
// the stop signals stay blocked from the opening on, so that no call on it needs a
// signal-mask change of its own. Opening it is no traffic. Bytes go out only when something
// is shown, and the mode changes only for a cursor query and for key input.
#ifndef QORT_PLATFORM_POSIX_TERMINAL_DEVICE_H_
#define QORT_PLATFORM_POSIX_TERMINAL_DEVICE_H_

#include <cstddef>
#include <cstdint>
#include <optional>

#include <signal.h>

#include "platform/text_output.h"

namespace qort {

// Blocks the terminal's stop signals (SIGTTOU for output and mode changes, SIGTTIN for
// input) for its lifetime: with them blocked a background process is refused (or allowed)
// instead of stopped. Async-signal-safe.
class TerminalSignalsBlocked {
 public:
  TerminalSignalsBlocked();
  ~TerminalSignalsBlocked();
  TerminalSignalsBlocked(const TerminalSignalsBlocked&) = delete;
  TerminalSignalsBlocked& operator=(const TerminalSignalsBlocked&) = delete;

 private:
  sigset_t previous_;
};

// Keeps the terminal's stop signal for output (SIGTTOU) blocked until the process ends, so
// that text written to a terminal past the screen (a report on standard error) never stops a
// run in the background. Async-signal-safe: a report from a signal handler calls it.
void KeepOutputStopsBlocked();

// What the terminal video needs of a terminal: TerminalDevice is the real one; tests use a
// recording stand-in.
class TerminalConnection : public TextOutput {
 public:
  virtual ~TerminalConnection() = default;
  // True when there is a terminal to show anything on.
  virtual bool Present() = 0;
  // The window size in characters; false when the terminal does not know it.
  virtual bool WindowSize(std::uint16_t* columns, std::uint16_t* rows) = 0;
  // The cursor's 0-based row and column as the terminal reports it; false without a reply,
  // and false without asking where the terminal cannot answer at once or keys wait in its
  // input (they belong to whoever reads them next).
  virtual bool QueryCursor(std::uint16_t* row, std::uint16_t* column) = 0;
};

class TerminalDevice final : public TerminalConnection {
 public:
  // How long the cursor query waits for the terminal's reply.
  static constexpr int kCursorReplyTimeoutMilliseconds = 200;
  // How long a run outside the terminal's foreground waits, all told, for a screen that takes
  // no more (its output stopped with Ctrl-S, say): then the rest of what it would show is
  // dropped.
  static constexpr int kBackgroundWaitMilliseconds = 1000;

  // The controlling terminal's descriptor, opened on the first call (above the standard
  // handles, which stay as they are); -1 without a controlling terminal. Keys come from it.
  int Descriptor();
  // The terminal on standard error, which the screen is shown on, decided on the first call:
  // when standard error is the controlling terminal, that terminal's own descriptor, whose
  // writes never block (the descriptor shared with the shell keeps its flags); standard error
  // itself when it is another terminal; -1 when it is closed or no terminal.
  int ScreenDescriptor();
  // True when the process is in the controlling terminal's foreground process group.
  bool InForeground();
  // True when standard error is a terminal to show the screen on.
  bool Present() override { return ScreenDescriptor() >= 0; }
  bool WindowSize(std::uint16_t* columns, std::uint16_t* rows) override;
  // A terminal with `tostop` never stops the process: SIGTTOU is blocked. In the foreground a
  // write waits as any terminal program's does; outside it, at most
  // kBackgroundWaitMilliseconds in the whole run.
  bool Write(const char* bytes, std::size_t count) override;
  // Asks with ESC [ 6 n in non-canonical mode without echo, waits at most
  // kCursorReplyTimeoutMilliseconds and puts the old mode back at once. Only when the screen
  // is the controlling terminal, in the foreground and with no key waiting in the input; keys
  // that arrive meanwhile are kept for the keyboard.
  bool QueryCursor(std::uint16_t* row, std::uint16_t* column) override;
  // Non-canonical input without echo, signals kept, for reading keys until the program ends.
  // Only in the foreground; false when the mode cannot be set.
  bool EnterKeyMode();
  // Bytes that arrived while waiting for the cursor reply: keys typed ahead, handed to the
  // keyboard. Gives the count taken.
  std::size_t TakeTypeAhead(char* target, std::size_t capacity);

 private:
  static constexpr std::size_t kTypeAheadCapacity = 64;

  void KeepTypeAhead(char byte);
  // Waits for the screen to take more; false when the run's wait outside the foreground is
  // used up.
  bool WaitUntilWritable(int fd);

  std::optional<TerminalSignalsBlocked> stopsBlocked_;
  bool openTried_ = false;
  int fd_ = -1;
  bool screenChosen_ = false;
  int screenFd_ = -1;
  std::int64_t backgroundDeadline_ = -1;  // set at the first wait outside the foreground
  bool dropped_ = false;                  // the wait is used up: nothing more is shown
  bool keyMode_ = false;
  char typeAhead_[kTypeAheadCapacity] = {};
  std::size_t typeAheadLength_ = 0;
};

// Puts the terminal back into the mode it had before the program first changed it; does
// nothing when the mode was never changed. Async-signal-safe: DosExit runs it (through
// NativeControlProgram::SetExitAction), and a signal handler may call it before it lets a
// signal take its default action.
void RestoreTerminalMode();

}  // namespace qort

#endif  // QORT_PLATFORM_POSIX_TERMINAL_DEVICE_H_
