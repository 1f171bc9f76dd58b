// Standard error, or any descriptor, as somewhere to write plain text to.
#ifndef QORT_PLATFORM_POSIX_DESCRIPTOR_OUTPUT_H_
#define QORT_PLATFORM_POSIX_DESCRIPTOR_OUTPUT_H_

#include <cstddef>

#include "platform/text_output.h"

namespace qort {

// A descriptor to write plain text to, standard error say: every byte written. A write to a
// closed descriptor or a broken pipe fails quietly: SIGPIPE is ignored from the first write
// on.
class DescriptorOutput final : public TextOutput {
 public:
  explicit DescriptorOutput(int fd) : fd_(fd) {}

  bool Write(const char* bytes, std::size_t count) override;

 private:
  int fd_;
  bool brokenPipeIgnored_ = false;
};

}  // namespace qort

#endif  // QORT_PLATFORM_POSIX_DESCRIPTOR_OUTPUT_H_
