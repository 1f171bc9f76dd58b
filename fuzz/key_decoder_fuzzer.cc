// Fuzzes the keyboard decoder over arbitrary byte streams and timings. Every key given must
// be one the keyboard can produce, no byte gives more than one key, the wait it asks for is
// never longer than the escape timeout, and once that timeout has passed nothing is left
// unfinished. A stream without ESC comes out byte for byte as the plain keys.
//
// Input: pairs of (byte, timing). The timing advances a monotonic clock: below 200 by 0-7 ms
// (inside a sequence), otherwise by 10 ms steps up to 550 ms; 255 is a pause without a byte.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <utility>
#include <vector>

#include "platform/posix/key_decoder.h"

namespace {

using qort::DecodedKey;
using qort::KeyDecoder;

constexpr std::uint8_t kEscape = 27;
constexpr std::uint8_t kPauseOnly = 255;
constexpr std::uint8_t kFirstLongStep = 200;
constexpr int kShortStepMask = 7;
constexpr int kLongStepMilliseconds = 10;

void Fail() {
  std::abort();
}

using Key = std::pair<std::uint8_t, std::uint8_t>;

// The key a byte gives when it is no part of a sequence.
Key PlainKey(std::uint8_t byte) {
  switch (byte) {
    case 8:
    case 127:
      return {8, 14};
    case 10:
    case 13:
      return {13, 28};
    case 27:
      return {27, 1};
    case 9:
      return {9, 15};
    default:
      return {byte, 0};
  }
}

// Every key of the keyboard that a sequence can give: cursor and editing keys (224 with
// their scan code alone or with Ctrl, 0 with Alt), function keys F1-F12 (0 with their scan
// code alone, with Shift, Ctrl or Alt), Shift+Tab and keypad Enter.
const std::set<Key>& SequenceKeys() {
  static const std::set<Key> keys = [] {
    std::set<Key> all;
    const std::uint8_t editing[][3] = {
        {71, 119, 151}, {72, 141, 152}, {73, 132, 153}, {75, 115, 155}, {77, 116, 157},
        {79, 117, 159}, {80, 145, 160}, {81, 118, 161}, {82, 146, 162}, {83, 147, 163}};
    for (const auto& codes : editing) {
      all.insert({224, codes[0]});
      all.insert({224, codes[1]});
      all.insert({0, codes[2]});
    }
    for (std::uint8_t f = 0; f < 10; ++f) {
      for (std::uint8_t base : {59, 84, 94, 104})
        all.insert({0, static_cast<std::uint8_t>(base + f)});
    }
    for (std::uint8_t scan = 133; scan <= 140; ++scan) all.insert({0, scan});
    all.insert({0, 15});
    all.insert({13, 28});
    return all;
  }();
  return keys;
}

bool IsPlainKey(const Key& key) {
  for (int byte = 0; byte < 256; ++byte) {
    if (PlainKey(static_cast<std::uint8_t>(byte)) == key) return true;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  KeyDecoder decoder;
  std::int64_t now = 0;
  std::vector<std::uint8_t> fed;
  std::vector<Key> keys;
  bool sawEscape = false;

  auto drain = [&] {
    DecodedKey key;
    while (decoder.Next(&key)) {
      const Key got{key.character, key.scanCode};
      if (!IsPlainKey(got) && SequenceKeys().count(got) == 0) Fail();
      keys.push_back(got);
      if (keys.size() > fed.size()) Fail();  // no byte gives more than one key
    }
    // Without ESC there are no sequences: each byte is its own key at once, in order.
    if (!sawEscape) {
      if (keys.size() != fed.size()) Fail();
      if (!keys.empty() && keys.back() != PlainKey(fed.back())) Fail();
    }
    const int wait = decoder.WaitMilliseconds(now);
    if (wait < -1 || wait > KeyDecoder::kEscapeTimeoutMilliseconds) Fail();
  };

  for (std::size_t i = 0; i + 1 < size; i += 2) {
    const std::uint8_t byte = data[i];
    const std::uint8_t timing = data[i + 1];
    now += timing < kFirstLongStep ? (timing & kShortStepMask)
                                   : (timing - kFirstLongStep + 1) * kLongStepMilliseconds;
    if (timing == kPauseOnly) {
      decoder.Tick(now);
    } else {
      if (byte == kEscape) sawEscape = true;
      fed.push_back(byte);
      decoder.Feed(byte, now);
    }
    drain();
  }
  // Long enough after the last byte, nothing is left waiting.
  now += KeyDecoder::kEscapeTimeoutMilliseconds;
  decoder.Tick(now);
  drain();
  if (decoder.WaitMilliseconds(now) != -1) Fail();
  return 0;
}
