// Standard error as somewhere to write plain text to, the way the system's text files have it:
// each line end (LF) goes out as CR LF. The bytes are otherwise as given (UTF-8).
#ifndef QORT_PLATFORM_WIN32_HANDLE_OUTPUT_H_
#define QORT_PLATFORM_WIN32_HANDLE_OUTPUT_H_

#include <cstddef>

#include "platform/text_output.h"

namespace qort {

class StandardErrorOutput final : public TextOutput {
 public:
  // True when standard error is a console.
  bool IsConsole() const;
  // A write that cannot be done (a closed handle, a pipe nobody reads) fails quietly.
  bool Write(const char* bytes, std::size_t count) override;
};

}  // namespace qort

#endif  // QORT_PLATFORM_WIN32_HANDLE_OUTPUT_H_
