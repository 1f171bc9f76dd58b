// ShortText, at most 255 single-byte characters, is the form in which arguments, file names
// and message texts travel: a bounded text, so that a text made from a longer one remembers
// that its tail was lost.
#ifndef QORT_SERVICES_SHORT_TEXT_H_
#define QORT_SERVICES_SHORT_TEXT_H_

#include <cstddef>

#include "platform/bounded_text.h"

namespace qort {

inline constexpr std::size_t kShortTextCapacity = 255;
using ShortText = BoundedText<kShortTextCapacity>;

}  // namespace qort

#endif  // QORT_SERVICES_SHORT_TEXT_H_
