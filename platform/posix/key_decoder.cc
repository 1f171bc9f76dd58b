#include "platform/posix/key_decoder.h"

#include "platform/scan_codes.h"

namespace qort {
namespace {

constexpr std::uint8_t kEscape = 27;
constexpr std::uint8_t kBackspace = 8;
constexpr std::uint8_t kDelete = 127;
constexpr std::uint8_t kTab = 9;
constexpr std::uint8_t kLineFeed = 10;
constexpr std::uint8_t kCarriageReturn = 13;

constexpr std::uint8_t kScanEscape = 1;
constexpr std::uint8_t kScanBackspace = 14;
constexpr std::uint8_t kScanTab = 15;
constexpr std::uint8_t kScanEnter = 28;
constexpr std::uint8_t kScanShiftTab = 15;

// Modifier bits of the xterm parameter (value - 1).
constexpr int kShift = 1;
constexpr int kAlt = 2;
constexpr int kControl = 4;

// Final bytes of CSI and SS3 sequences for the cursor keys and Home/End.
int EditingKeyOfFinal(std::uint8_t final) {
  switch (final) {
    case 'A':
      return kUp;
    case 'B':
      return kDown;
    case 'C':
      return kRight;
    case 'D':
      return kLeft;
    case 'H':
      return kHome;
    case 'F':
      return kEnd;
    default:
      return -1;
  }
}

// The number before '~' (VT220 style).
int EditingKeyOfTildeCode(int code) {
  switch (code) {
    case 1:
    case 7:
      return kHome;
    case 2:
      return kInsert;
    case 3:
      return kDel;
    case 4:
    case 8:
      return kEnd;
    case 5:
      return kPageUp;
    case 6:
      return kPageDown;
    default:
      return -1;
  }
}

int FunctionKeyOfTildeCode(int code) {
  if (code >= 11 && code <= 15) return code - 11;  // F1-F5
  if (code >= 17 && code <= 21) return code - 12;  // F6-F10
  if (code == 23 || code == 24) return code - 13;  // F11, F12
  return -1;
}

constexpr int kLargestParameter = 1000;
constexpr int kLargestModifier = 16;

bool IsCsiFinal(std::uint8_t byte) {
  return byte >= 0x40 && byte <= 0x7E;
}

}  // namespace

void KeyDecoder::Emit(std::uint8_t character, std::uint8_t scanCode) {
  if (queueLength_ == kQueueCapacity) return;  // nobody reads: later keys are lost
  queue_[(queueHead_ + queueLength_) % kQueueCapacity] = DecodedKey{character, scanCode};
  ++queueLength_;
}

void KeyDecoder::EmitPlain(std::uint8_t byte) {
  switch (byte) {
    case kBackspace:
    case kDelete:
      Emit(kBackspace, kScanBackspace);
      break;
    case kCarriageReturn:
    case kLineFeed:
      Emit(kCarriageReturn, kScanEnter);
      break;
    case kEscape:
      Emit(kEscape, kScanEscape);
      break;
    case kTab:
      Emit(kTab, kScanTab);
      break;
    default:
      Emit(byte, 0);
      break;
  }
}

void KeyDecoder::FlushSequence() {
  for (std::size_t i = 0; i < sequenceLength_; ++i) EmitPlain(sequence_[i]);
  sequenceLength_ = 0;
}

bool KeyDecoder::Next(DecodedKey* key) {
  if (queueLength_ == 0) return false;
  *key = queue_[queueHead_];
  queueHead_ = (queueHead_ + 1) % kQueueCapacity;
  --queueLength_;
  return true;
}

int KeyDecoder::WaitMilliseconds(std::int64_t nowMilliseconds) const {
  if (sequenceLength_ == 0) return -1;
  const std::int64_t left = lastByteTime_ + kEscapeTimeoutMilliseconds - nowMilliseconds;
  return left > 0 ? static_cast<int>(left) : 0;
}

void KeyDecoder::Tick(std::int64_t nowMilliseconds) {
  if (sequenceLength_ > 0 && WaitMilliseconds(nowMilliseconds) == 0) FlushSequence();
}

void KeyDecoder::Feed(std::uint8_t byte, std::int64_t nowMilliseconds) {
  Tick(nowMilliseconds);
  lastByteTime_ = nowMilliseconds;
  if (discarding_) {
    // The rest of an overlong sequence, up to its final byte.
    if (IsCsiFinal(byte)) discarding_ = false;
    return;
  }
  if (sequenceLength_ == 0) {
    if (byte == kEscape) {
      sequence_[sequenceLength_++] = byte;
    } else {
      EmitPlain(byte);
    }
    return;
  }
  if (sequenceLength_ == 1) {
    if (byte == '[' || byte == 'O') {
      sequence_[sequenceLength_++] = byte;
    } else {
      // ESC and then something else: the Esc key, then the byte afresh.
      FlushSequence();
      Feed(byte, nowMilliseconds);
    }
    return;
  }
  if (sequenceLength_ == kSequenceCapacity) {
    // Longer than any key sends: thrown away whole.
    sequenceLength_ = 0;
    discarding_ = !IsCsiFinal(byte);
    return;
  }
  sequence_[sequenceLength_++] = byte;
  const bool linuxFunctionKey = sequenceLength_ == 3 && sequence_[1] == '[' && byte == '[';
  if (linuxFunctionKey) return;  // ESC [ [ A .. E
  if (sequence_[1] == 'O' ? (byte >= 0x40 && byte <= 0x7E) : IsCsiFinal(byte)) {
    DecodeSequence();
    sequenceLength_ = 0;
  }
}

void KeyDecoder::DecodeSequence() {
  const std::uint8_t final = sequence_[sequenceLength_ - 1];
  // Linux console F1-F5: ESC [ [ A .. E.
  if (sequenceLength_ == 4 && sequence_[2] == '[') {
    if (final >= 'A' && final <= 'E') Emit(kExtendedKey, kFunctionScanCodes[final - 'A'].plain);
    return;
  }
  // Parameters: up to two numbers separated by ';'.
  int parameters[2] = {0, 0};
  int count = 0;
  bool seenDigit = false;
  for (std::size_t i = 2; i + 1 < sequenceLength_; ++i) {
    const std::uint8_t byte = sequence_[i];
    if (byte >= '0' && byte <= '9') {
      // No key has a number above a few dozen: larger ones stop growing.
      if (count < 2 && parameters[count] < kLargestParameter) {
        parameters[count] = parameters[count] * 10 + (byte - '0');
      }
      seenDigit = true;
    } else if (byte == ';') {
      ++count;
      seenDigit = false;
    } else {
      return;  // private or intermediate bytes: no key of ours
    }
  }
  if (seenDigit || count > 0) ++count;
  // xterm's modifier parameter: 1 + Shift 1, Alt 2, Ctrl 4 (and Meta 8); anything else is none.
  const int modifiers =
      count >= 2 && parameters[1] > 1 && parameters[1] <= kLargestModifier ? parameters[1] - 1 : 0;

  auto emitEditing = [&](int key) {
    const EditingScanCodes& codes = kEditingScanCodes[key];
    if (modifiers & kControl) {
      Emit(kExtendedKeyPrefix, codes.control);
    } else if (modifiers & kAlt) {
      Emit(kExtendedKey, codes.alt);
    } else {
      Emit(kExtendedKeyPrefix, codes.plain);
    }
  };
  auto emitFunction = [&](int key) {
    const FunctionScanCodes& codes = kFunctionScanCodes[key];
    if (modifiers & kAlt) {
      Emit(kExtendedKey, codes.alt);
    } else if (modifiers & kControl) {
      Emit(kExtendedKey, codes.control);
    } else if (modifiers & kShift) {
      Emit(kExtendedKey, codes.shift);
    } else {
      Emit(kExtendedKey, codes.plain);
    }
  };

  if (const int key = EditingKeyOfFinal(final); key >= 0) {
    emitEditing(key);
  } else if (final >= 'P' && final <= 'S') {
    emitFunction(final - 'P');
  } else if (final == '~' && sequence_[1] == '[') {
    if (const int editing = EditingKeyOfTildeCode(parameters[0]); editing >= 0) {
      emitEditing(editing);
    } else if (const int function = FunctionKeyOfTildeCode(parameters[0]); function >= 0) {
      emitFunction(function);
    }
  } else if (final == 'Z' && sequence_[1] == '[') {
    Emit(kExtendedKey, kScanShiftTab);  // Shift+Tab
  } else if (final == 'M' && sequence_[1] == 'O') {
    Emit(kCarriageReturn, kScanEnter);  // Enter on the keypad
  }
  // Any other complete sequence is no key of ours and is dropped.
}

}  // namespace qort
