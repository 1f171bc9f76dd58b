// A screen that hands its calls to another one, which the backend chooses when the first call
// comes, so that a run that shows nothing opens nothing. EndScreenLine is not handed on: each
// backend gives its own.
#ifndef QORT_PLATFORM_FORWARDING_VIDEO_H_
#define QORT_PLATFORM_FORWARDING_VIDEO_H_

#include "platform/viocalls.h"

namespace qort {

class ForwardingVideo : public VideoSubsystem {
 public:
#define QORT_FORWARD_TO_CHOSEN(result, name, parameters, arguments) \
  result name parameters override {                                 \
    return Chosen().name arguments;                                 \
  }
  QORT_VIDEO_CALLS(QORT_FORWARD_TO_CHOSEN)
#undef QORT_FORWARD_TO_CHOSEN
  void BeginUpdate(UpdateStart start) override {
    Chosen().BeginUpdate(start);
  }
  CellMeasure MeasureCharacter(std::string_view text) override {
    return Chosen().MeasureCharacter(text);
  }

 protected:
  // The screen every call goes to; chosen at the first call.
  virtual VideoSubsystem& Chosen() = 0;
};

}  // namespace qort

#endif  // QORT_PLATFORM_FORWARDING_VIDEO_H_
