// Phase 1 of the tool: argument 1 decides between the usage reminder, the help page and the
// refresh of the semaphore file.
#ifndef QORT_TOOL_DISPATCH_H_
#define QORT_TOOL_DISPATCH_H_

#include "services/short_text.h"

namespace qort {

// Argument 1 as the command line gave it: at most 255 characters, and WasCut() when the
// argument was longer, so that the refresh can refuse it instead of using a shortened name.
extern ShortText SemaphoreName;

enum class ArgumentOutcome { kUsage, kHelp, kRefresh };

// Empty: the usage reminder; exactly "?", "/?", "-?" or "--help": the help page; else a file
// name.
ArgumentOutcome ClassifyArgument(const ShortText& argument);

// Reads argument 1 into SemaphoreName. Ends the program with exit code 0 after the usage
// reminder or the help page; returns only with a file name in SemaphoreName.
void DispatchArguments();

}  // namespace qort

#endif  // QORT_TOOL_DISPATCH_H_
