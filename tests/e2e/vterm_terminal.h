// A terminal for end-to-end tests: runs a program in a pseudo-terminal that is its
// controlling terminal, with libvterm as the terminal on the far side, and lets the test read
// back what the terminal shows.
//
// How to use it:
//
//   VtermTerminal terminal(25, 80);              // rows, columns (also the pty's window size)
//   terminal.Feed("\x1b[5;10H");                 // optional: screen content and cursor
//                                                // before the program starts
//   ASSERT_TRUE(terminal.Start({kQortBinary, "?"}));
//   terminal.Type("abc\r");                      // keys, as a keyboard sends them
//   ASSERT_TRUE(terminal.WaitForExit(5000));     // pumps the terminal until the child ends
//   EXPECT_EQ(terminal.ExitStatus(), 0);         // exit code, or 128 + signal number
//   EXPECT_EQ(terminal.RowText(0), "...");       // cells as code page 437 bytes
//   EXPECT_EQ(terminal.CellAt(4, 9).foreground, 12);  // light red, in the console's numbers
//   EXPECT_EQ(terminal.Cursor().row, 5);         // 0-based
//   EXPECT_EQ(terminal.CapturedStdout(), "");    // the child's fd 1 is a pipe; fd 2 is the
//                                                // terminal, as a shell leaves it
//   EXPECT_TRUE(terminal.ModeUnchanged());       // tcgetattr before Start == after exit
//
// The terminal answers the cursor position query (ESC [ 6 n) the way a terminal does, from
// its own cursor; set `answerCursorQueries` false to leave queries unanswered. Everything
// runs on the test's thread: the terminal is only pumped inside Type, WaitFor... and
// WaitForExit, so read the screen after one of them. The child's standard input is the
// terminal unless Options::stdinFromTerminal is false (then /dev/null). Typing Ctrl-C makes
// the pty throw away output the terminal has not read yet: wait for the text first
// (WaitForText). With Options::background, SignalChild reaches the session leader that waits
// for the program, not the program.
#ifndef QORT_TESTS_E2E_VTERM_TERMINAL_H_
#define QORT_TESTS_E2E_VTERM_TERMINAL_H_

#include <sys/types.h>
#include <termios.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/child_process.h"

struct VTerm;
struct VTermScreen;

namespace qort::e2e {

class VtermTerminal {
 public:
  struct Options {
    // The child runs in a process group of its own, not the terminal's foreground group
    // (as after "qort x &" in a shell).
    bool background = false;
    // Sets TOSTOP on the terminal before the child starts, so that a background process
    // that writes without precautions is stopped.
    bool stopBackgroundWriters = false;
    bool answerCursorQueries = true;
    bool stdinFromTerminal = true;
    // Standard error on the terminal, as a shell puts it; false: a pipe that CapturedStderr
    // reads. Without a controlling terminal it is that pipe.
    bool errorToTerminal = true;
    // A descriptor of the test's own (a file, say) as standard error instead; -1: none.
    int errorDescriptor = -1;
    // Standard output on the terminal too, instead of the pipe that CapturedStdout reads.
    bool outputToTerminal = false;
    // False: the child gets a session of its own without any controlling terminal (and
    // /dev/null as standard input); the pty then only records that nothing reached it.
    bool controllingTerminal = true;
    // Environment entries ("NAME=value") that replace the test's own of that name, or are
    // added; "NAME" alone takes the variable out. The child gets TERM=xterm and an empty NO_COLOR
    // unless these say otherwise.
    std::vector<std::string> environment;
  };

  struct Cell {
    int byte = ' ';        // code page 437 byte of the glyph; -1 for a glyph outside it
    char32_t glyph = ' ';  // the code point the terminal holds
    // Colours as the console numbers them (0 black, 1 blue, 4 red, 12 light red, ...: the
    // text palette), read back from the terminal's SGR palette; -1 the terminal's default.
    int foreground = -1;  // 0-15
    int background = -1;  // 0-7 (a bright background shows as 8-15)
    // The same colours as the terminal's SGR palette indexes (1 red, 4 blue, 9 light red).
    int terminalForeground = -1;
    int terminalBackground = -1;
    bool bold = false;
    bool blink = false;
  };

  struct Position {
    int row;     // 0-based
    int column;  // 0-based
  };

  VtermTerminal(int rows, int columns);
  ~VtermTerminal();
  VtermTerminal(const VtermTerminal&) = delete;
  VtermTerminal& operator=(const VtermTerminal&) = delete;

  // Hands bytes straight to the terminal, as if something had written them before: used to
  // put content on the screen and to place the cursor before Start.
  void Feed(std::string_view bytes);

  // Starts argv[0] (a path) with the pty as its controlling terminal. False when the pty or
  // the child cannot be set up.
  bool Start(const std::vector<std::string>& argv);
  bool Start(const std::vector<std::string>& argv, const Options& options);

  // Sends bytes to the child as typed keys, then pumps the terminal briefly.
  void Type(std::string_view bytes);

  // Pumps the terminal for `milliseconds` (or until the child ends).
  void Pump(int milliseconds);
  // Pumps until `condition` holds or `timeoutMilliseconds` pass; gives the condition.
  bool WaitFor(const std::function<bool()>& condition, int timeoutMilliseconds);
  // Pumps until the screen shows `text` (code page 437 bytes) somewhere in a row.
  bool WaitForText(std::string_view text, int timeoutMilliseconds);
  // Pumps until the child has ended, then takes in what it left in the pty and pipes. On a
  // timeout the child is killed (SIGKILL) and false is given.
  bool WaitForExit(int timeoutMilliseconds);

  bool Running() const { return child_.Running(); }
  // The child's exit code, or 128 + the signal that ended it; -1 while it runs.
  int ExitStatus() const { return child_.ExitStatus(); }
  // Sends a signal to the child's process group.
  void SignalChild(int signalNumber);

  int Rows() const { return rows_; }
  int Columns() const { return columns_; }
  Cell CellAt(int row, int column) const;
  // The row's cells as code page 437 bytes ('?' for a glyph outside it), trailing blanks
  // kept; RowTextTrimmed drops them.
  std::string RowText(int row) const;
  std::string RowTextTrimmed(int row) const;
  Position Cursor() const;

  // Everything the child wrote to the terminal, byte for byte.
  const std::string& TerminalOutput() const { return terminalOutput_; }
  // How many cursor position queries (ESC [ 6 n) reached the terminal.
  int CursorQueryCount() const;
  const std::string& CapturedStdout() const { return child_.Output(); }
  const std::string& CapturedStderr() const { return child_.Error(); }

  // The status flags (fcntl F_GETFL) of the terminal's descriptor that the child's standard
  // handles share, as a shell's are shared with the programs it starts.
  int SharedDescriptorFlags() const;

  // The terminal's mode (tcgetattr of the pty) before Start and now.
  const termios& ModeBefore() const { return modeBefore_; }
  termios ModeNow() const;
  // The flags and control characters of ModeNow equal those of ModeBefore.
  bool ModeUnchanged() const;

 private:
  static void OutputCallback(const char* bytes, size_t length, void* user);
  // Reads whatever the terminal's side has, waiting at most `milliseconds`.
  void PumpTerminal(int milliseconds);
  // PumpTerminal, then what the child's pipes hold and whether it ended.
  void PumpOnce(int milliseconds);
  // The child is gone: takes in what it left in the pty.
  void DrainTerminal();

  int rows_;
  int columns_;
  VTerm* vterm_;
  VTermScreen* screen_;
  bool answerCursorQueries_ = true;
  int master_ = -1;
  int slave_ = -1;  // held open so that the pty outlives the child and can be inspected
  support::ChildProcess child_;
  termios modeBefore_{};
  std::string terminalOutput_;
};

}  // namespace qort::e2e

#endif  // QORT_TESTS_E2E_VTERM_TERMINAL_H_
