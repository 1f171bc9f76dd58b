// The end of the process: the exit-hook chain, and the two ways out. FinishProcess ends after a
// run-time error, EndProgram every other time; both run the exit hooks first.
#ifndef QORT_LIFECYCLE_TERMINATION_H_
#define QORT_LIFECYCLE_TERMINATION_H_

#include <cstdint>

#include "platform/code_address.h"

namespace qort {

// An exit hook: a procedure without arguments and without result.
using ExitHookFunction = void (*)();

// One hook added with AddExitHook; it keeps what the slot held before it.
struct ExitHookRecord {
  ExitHookRecord* next;
  ExitHookFunction savedHook;
  ExitHookFunction hook;
};

extern std::int32_t ExitCode;
extern CodeAddress ErrorAddress;
// The next exit hook to run, or null.
extern ExitHookFunction ExitHook;
// The hooks added with AddExitHook, newest first.
extern ExitHookRecord* ExitHookList;

// Registers `hook` to run at the end, before every hook that was there already.
void AddExitHook(ExitHookFunction hook);
// The exit hook that AddExitHook places in the slot: takes the newest record off the list,
// puts the slot's earlier content back and runs the record's hook.
void NextListedExitHook();
// Runs every pending exit hook, each with IoResult 0.
void RunExitHooks();

// The first exit hook, placed by OpenStandardFiles: closes StandardInput, then StandardOutput
// (which hands its pending bytes on).
void CloseStandardFiles();

// The end after a run-time error: runs the exit hooks, writes the one-line run-time error
// report (`errorAddress` 0 where the place is not known) and ends the process with
// `exitCode`.
[[noreturn]] void FinishProcess(std::int32_t exitCode, CodeAddress errorAddress);
// The normal end: the exit hooks, no report.
[[noreturn]] void EndProgram(std::int32_t exitCode);

}  // namespace qort

#endif  // QORT_LIFECYCLE_TERMINATION_H_
