// Somewhere to write text to: a terminal, standard error, a console's error handle.
#ifndef QORT_PLATFORM_TEXT_OUTPUT_H_
#define QORT_PLATFORM_TEXT_OUTPUT_H_

#include <cstddef>

namespace qort {

class TextOutput {
 public:
  virtual ~TextOutput() = default;
  // Writes all bytes; false when they could not all be written.
  virtual bool Write(const char* bytes, std::size_t count) = 0;
};

}  // namespace qort

#endif  // QORT_PLATFORM_TEXT_OUTPUT_H_
