// Keyboard input of the console: the key reader and the line input behind StandardInput.
#ifndef QORT_CONSOLE_KEYBOARD_INPUT_H_
#define QORT_CONSOLE_KEYBOARD_INPUT_H_

#include <cstdint>

#include "services/file_variable.h"

namespace qort {

// Scan code of an extended key, given by the next ReadKeystroke; 0 means none.
extern std::uint8_t PendingScanCode;
// When true, Ctrl-Z ends a console input line and stays in it as its last byte.
extern bool EndOfFileKeyEnabled;

// Waits for a key and gives its character code; 0 announces an extended key whose scan
// code the next call gives. When the keyboard cannot be read it gives CR, so that line
// input ends instead of waiting for ever.
std::uint8_t ReadKeystroke();

// The transfer entry of a console record open for input: fills the buffer with one edited
// line (at most BufferSize - 2 typed characters, then CR LF, or Ctrl-Z when enabled).
std::int32_t ConsoleReadLine(FileVariable& file);

}  // namespace qort

#endif  // QORT_CONSOLE_KEYBOARD_INPUT_H_
