// The controlling terminal (/dev/tty) that the terminal video and keyboard share: opened on
// first need, never blocking, never stopping a background process. Opening it is no traffic;
// bytes go out only when something is shown, and the mode changes only for the cursor query
// and for key input.
#ifndef QORT_PLATFORM_TERMINAL_DEVICE_H_
#define QORT_PLATFORM_TERMINAL_DEVICE_H_

#include <cstddef>
#include <cstdint>

namespace qort {

class TerminalDevice {
 public:
  // How long the cursor query waits for the terminal's reply.
  static constexpr int kCursorReplyTimeoutMilliseconds = 200;

  constexpr TerminalDevice() = default;

  // The terminal's descriptor, opened on the first call; -1 without a controlling terminal.
  int Descriptor();
  // True when the process is in the terminal's foreground process group.
  bool InForeground();
  // The window size in characters; false when the terminal does not know it.
  bool WindowSize(std::uint16_t* columns, std::uint16_t* rows);
  // Writes all bytes, with SIGTTOU blocked so that a terminal with `tostop` never stops the
  // process. False when the bytes could not all be written.
  bool Write(const char* bytes, std::size_t count);
  // Asks the terminal for the cursor (ESC [ 6 n) in non-canonical mode without echo, waits
  // at most kCursorReplyTimeoutMilliseconds and puts the old mode back at once. Only in the
  // foreground. Gives 0-based row and column; false without a reply.
  bool QueryCursor(std::uint16_t* row, std::uint16_t* column);
  // Non-canonical input without echo, signals kept, for reading keys until the program ends.
  // Only in the foreground; false when the mode cannot be set.
  bool EnterKeyMode();
  // Bytes that arrived while waiting for the cursor reply: keys typed ahead, handed to the
  // keyboard. Gives the count taken.
  std::size_t TakeTypeAhead(char* target, std::size_t capacity);

 private:
  static constexpr std::size_t kTypeAheadCapacity = 64;

  void KeepTypeAhead(char byte);

  bool openTried_ = false;
  int fd_ = -1;
  bool keyMode_ = false;
  char typeAhead_[kTypeAheadCapacity] = {};
  std::size_t typeAheadLength_ = 0;
};

// The one controlling terminal of the process.
TerminalDevice& ControllingTerminal();

// Puts the terminal back into the mode it had before the program first changed it; does
// nothing when the mode was never changed. Async-signal-safe: DosExit runs it (through
// PosixControlProgram::SetExitAction), and a signal handler may call it before it lets a
// signal take its default action.
void RestoreTerminalMode();

}  // namespace qort

#endif  // QORT_PLATFORM_TERMINAL_DEVICE_H_
