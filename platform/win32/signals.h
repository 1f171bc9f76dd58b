// How console breaks and processor faults reach the program as system exceptions on Win32:
// Ctrl-C, Ctrl-Break and the console's close, logoff and shutdown events through the console's
// control handler, processor faults through a vectored exception handler. Both are filled in
// by the break and fault handling; until then they install nothing.
#ifndef QORT_PLATFORM_WIN32_SIGNALS_H_
#define QORT_PLATFORM_WIN32_SIGNALS_H_

#include <cstdint>

#include "platform/processor_faults.h"

namespace qort {

class Win32ControlProgram;

// Ctrl-C, Ctrl-Break and the console's end events become XCPT_SIGNAL exceptions from here on.
// `controlProgram`, when given, supplies the exit action that runs before such an event ends
// the process. Installed once; later calls only update the control program.
void InstallConsoleBreakHandlers(const Win32ControlProgram* controlProgram = nullptr);

// A must-complete section: console events that arrive inside it are held until the outermost
// section is left. Each gives the depth after the call.
std::uint32_t EnterMustComplete();
std::uint32_t ExitMustComplete();

}  // namespace qort

#endif  // QORT_PLATFORM_WIN32_SIGNALS_H_
