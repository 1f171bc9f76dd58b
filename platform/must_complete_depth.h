// The depth of nested must-complete sections, kept alike by every control program: only the
// outermost section's entry holds the signals and only its exit lets them go. Each system
// gives what holding and letting go mean for it.
#ifndef QORT_PLATFORM_MUST_COMPLETE_DEPTH_H_
#define QORT_PLATFORM_MUST_COMPLETE_DEPTH_H_

#include <cstdint>

namespace qort {

// `Count` is std::uint32_t where only the main program reads the depth, an atomic one where
// another thread looks at it too.
template <typename Count>
class MustCompleteDepth {
 public:
  // Enters a section; entering the outermost calls `hold` first. Gives the depth after it.
  template <typename Hold>
  std::uint32_t Enter(Hold hold) {
    if (depth_ == 0) hold();
    return ++depth_;
  }
  // Leaves a section; leaving the outermost calls `release` once the depth is 0. Leaving a
  // section that was never entered does nothing. Gives the depth after it.
  template <typename Release>
  std::uint32_t Exit(Release release) {
    if (depth_ == 0) return 0;
    const std::uint32_t depth = --depth_;
    if (depth == 0) release();
    return depth;
  }
  bool Open() const { return depth_ != 0; }
  std::uint32_t Depth() const { return depth_; }

 private:
  Count depth_{0};
};

}  // namespace qort

#endif  // QORT_PLATFORM_MUST_COMPLETE_DEPTH_H_
