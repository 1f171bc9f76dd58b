// How POSIX signals reach the program as system exceptions.
#ifndef QORT_PLATFORM_SIGNALS_H_
#define QORT_PLATFORM_SIGNALS_H_

namespace qort {

// Ctrl-C (SIGINT), the terminal's break key (SIGQUIT) and kill requests (SIGTERM, SIGHUP)
// become signal exceptions from here on. Installed once; later calls do nothing.
void InstallInterruptSignalHandlers();

}  // namespace qort

#endif  // QORT_PLATFORM_SIGNALS_H_
