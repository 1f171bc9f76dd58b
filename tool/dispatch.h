// Phase 1 of the tool: argument 1 decides between the usage reminder, the help page and the
// refresh of the semaphore file.
#ifndef QORT_TOOL_DISPATCH_H_
#define QORT_TOOL_DISPATCH_H_

#include <string_view>

#include "services/short_text.h"

namespace qort {

// Argument 1: at most 255 characters, and WasCut() when the argument was longer, so that the
// refresh can refuse it instead of using a shortened name. On a system that hands over its
// arguments split it is argument 1 as the system passed it, which the refresh and the
// reports use, never a token that differs from it.
extern ShortText SemaphoreName;

enum class ArgumentOutcome { kUsage, kHelp, kRefresh, kRefuse };

// Phase 1's choice for `token`, argument 1 as the command line gives it. `passed` is that
// argument as the system passed it, on a system that hands over its arguments split (null
// elsewhere): an empty one names no file, whatever follows it, and gives the usage reminder;
// a token that is not byte for byte the passed argument would name a file the user did not
// name, and is refused. Otherwise: empty: the usage reminder; exactly "?", "/?", "-?" or
// "--help": the help page; else a file name.
ArgumentOutcome ClassifyArgument(const ShortText& token, const std::string_view* passed = nullptr);

// Reads argument 1 into SemaphoreName. Ends the program with exit code 0 after the usage
// reminder or the help page, and with the create report when the name is refused; returns
// only with a file name in SemaphoreName.
void DispatchArguments();

}  // namespace qort

#endif  // QORT_TOOL_DISPATCH_H_
