// Standard error, or any descriptor, as somewhere to write plain text to.
#ifndef QORT_PLATFORM_POSIX_DESCRIPTOR_OUTPUT_H_
#define QORT_PLATFORM_POSIX_DESCRIPTOR_OUTPUT_H_

#include <cstddef>
#include <cstdint>

#include "platform/posix/terminal_device.h"

namespace qort {

// A descriptor to write plain text to, standard error say: every byte written, nothing read,
// no window size, no cursor. A write to a closed descriptor or a broken pipe fails quietly:
// SIGPIPE is ignored from the first write on.
class DescriptorOutput final : public TerminalConnection {
 public:
  explicit DescriptorOutput(int fd) : fd_(fd) {}

  bool Present() override { return true; }
  bool WindowSize(std::uint16_t* /*columns*/, std::uint16_t* /*rows*/) override { return false; }
  bool Write(const char* bytes, std::size_t count) override;
  bool QueryCursor(std::uint16_t* /*row*/, std::uint16_t* /*column*/) override { return false; }

 private:
  int fd_;
  bool brokenPipeIgnored_ = false;
};

}  // namespace qort

#endif  // QORT_PLATFORM_POSIX_DESCRIPTOR_OUTPUT_H_
