// The colour console: text straight into the screen's cells in a current attribute.
#ifndef QORT_CONSOLE_CONSOLE_H_
#define QORT_CONSOLE_CONSOLE_H_

#include <cstdint>

namespace qort {

// Captures the console state and binds StandardInput and StandardOutput to the console.
void ConsoleStartup();
// Sets the foreground of the current attribute; above 15 the colour blinks.
void SetForegroundColour(std::uint8_t colour);
// Blanks the window in the current attribute and puts the cursor in its upper-left cell.
void ClearWindow();

}  // namespace qort

#endif  // QORT_CONSOLE_CONSOLE_H_
