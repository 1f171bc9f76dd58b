// The single routine through which every path leaves the process.
#ifndef QORT_LIFECYCLE_TERMINATION_H_
#define QORT_LIFECYCLE_TERMINATION_H_

#include <cstdint>

#include "lifecycle/runtime_error.h"

namespace qort {

extern std::int32_t ExitCode;
extern CodeAddress ErrorAddress;

// Runs the exit hooks, writes the one-line run-time error report when `errorAddress` is not
// 0, and ends the process with `exitCode`.
[[noreturn]] void FinishProcess(std::int32_t exitCode, CodeAddress errorAddress);
// The normal end: FinishProcess(exitCode, 0).
[[noreturn]] void EndProgram(std::int32_t exitCode);

}  // namespace qort

#endif  // QORT_LIFECYCLE_TERMINATION_H_
