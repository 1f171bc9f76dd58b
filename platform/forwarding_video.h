// A screen that hands every call to another one, chosen by the backend when the first call
// comes: so that a run that shows nothing opens nothing.
#ifndef QORT_PLATFORM_FORWARDING_VIDEO_H_
#define QORT_PLATFORM_FORWARDING_VIDEO_H_

#include "platform/viocalls.h"

namespace qort {

class ForwardingVideo : public VideoSubsystem {
 public:
  ApiRet VioGetFont(VIOFONTINFO* font, HVio video) override {
    return Chosen().VioGetFont(font, video);
  }
  ApiRet VioSetCurType(const VIOCURSORINFO* cursor, HVio video) override {
    return Chosen().VioSetCurType(cursor, video);
  }
  ApiRet VioGetMode(VIOMODEINFO* mode, HVio video) override {
    return Chosen().VioGetMode(mode, video);
  }
  ApiRet VioGetCurPos(std::uint16_t* row, std::uint16_t* column, HVio video) override {
    return Chosen().VioGetCurPos(row, column, video);
  }
  ApiRet VioSetCurPos(std::uint16_t row, std::uint16_t column, HVio video) override {
    return Chosen().VioSetCurPos(row, column, video);
  }
  ApiRet VioReadCellStr(char* cells, std::uint16_t* length, std::uint16_t row, std::uint16_t column,
                        HVio video) override {
    return Chosen().VioReadCellStr(cells, length, row, column, video);
  }
  ApiRet VioWrtCharStrAtt(const char* characters, std::uint16_t count, std::uint16_t row,
                          std::uint16_t column, const std::uint8_t* attribute,
                          HVio video) override {
    return Chosen().VioWrtCharStrAtt(characters, count, row, column, attribute, video);
  }
  ApiRet VioScrollUp(std::uint16_t top, std::uint16_t left, std::uint16_t bottom,
                     std::uint16_t right, std::uint16_t lines, const std::uint8_t* cell,
                     HVio video) override {
    return Chosen().VioScrollUp(top, left, bottom, right, lines, cell, video);
  }
  bool WinAlarm(HWnd desktop, std::uint32_t style) override {
    return Chosen().WinAlarm(desktop, style);
  }
  void BeginUpdate(UpdateStart start) override { Chosen().BeginUpdate(start); }
  CellMeasure MeasureCharacter(std::string_view text) override {
    return Chosen().MeasureCharacter(text);
  }

 protected:
  // The screen every call goes to; chosen at the first call.
  virtual VideoSubsystem& Chosen() = 0;
};

}  // namespace qort

#endif  // QORT_PLATFORM_FORWARDING_VIDEO_H_
