#include "platform/posix/key_decoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qort {
namespace {

using Keys = std::vector<std::pair<int, int>>;  // character code, scan code

// Feeds the bytes at one instant, then lets `laterMilliseconds` pass.
Keys Decode(const std::string& bytes, std::int64_t laterMilliseconds = 0) {
  KeyDecoder decoder;
  for (char byte : bytes) decoder.Feed(static_cast<std::uint8_t>(byte), 1000);
  decoder.Tick(1000 + laterMilliseconds);
  Keys keys;
  DecodedKey key;
  while (decoder.Next(&key)) keys.emplace_back(key.character, key.scanCode);
  return keys;
}

TEST(KeyDecoderTest, TerminalSequencesBecomeTheKeyboardsCodes) {
  struct Case {
    const char* bytes;
    Keys keys;
  };
  const Case cases[] = {
      {"a", {{'a', 0}}},
      {"\x7f", {{8, 14}}},
      {"\x08", {{8, 14}}},
      {"\r", {{13, 28}}},
      {"\n", {{13, 28}}},
      {"\x1bOM", {{13, 28}}},  // Enter on the keypad
      {"\t", {{9, 15}}},
      {"\xe0", {{224, 0}}},  // a byte 224 is a character, not a key prefix
      {"\x1b[A", {{224, 72}}},
      {"\x1b[B", {{224, 80}}},
      {"\x1b[C", {{224, 77}}},
      {"\x1b[D", {{224, 75}}},
      {"\x1b[H", {{224, 71}}},
      {"\x1b[F", {{224, 79}}},
      {"\x1bOA", {{224, 72}}},
      {"\x1bOH", {{224, 71}}},
      {"\x1b[1;5A", {{224, 141}}},
      {"\x1b[1;5D", {{224, 115}}},
      {"\x1b[1;2C", {{224, 77}}},  // Shift changes nothing on the cursor keys
      {"\x1b[1;3B", {{0, 160}}},   // Alt+Down
      {"\x1b[2~", {{224, 82}}},
      {"\x1b[3~", {{224, 83}}},
      {"\x1b[5~", {{224, 73}}},
      {"\x1b[6~", {{224, 81}}},
      {"\x1b[1~", {{224, 71}}},
      {"\x1b[4~", {{224, 79}}},
      {"\x1b[5;5~", {{224, 132}}},
      {"\x1b[6;5~", {{224, 118}}},
      {"\x1bOP", {{0, 59}}},
      {"\x1bOS", {{0, 62}}},
      {"\x1b[15~", {{0, 63}}},
      {"\x1b[21~", {{0, 68}}},
      {"\x1b[24~", {{0, 134}}},
      {"\x1b[1;2P", {{0, 84}}},
      {"\x1b[15;5~", {{0, 98}}},
      // F11 and F12 have codes of their own for each modifier.
      {"\x1b[23;2~", {{0, 135}}},
      {"\x1b[23;5~", {{0, 137}}},
      {"\x1b[23;3~", {{0, 139}}},
      {"\x1b[24;2~", {{0, 136}}},
      {"\x1b[24;5~", {{0, 138}}},
      {"\x1b[24;3~", {{0, 140}}},
      {"\x1b[[A", {{0, 59}}},
      {"\x1b[Z", {{0, 15}}},
      {"\x1b[200~", {}},  // no key of ours: dropped whole
      {"\x1b[99999999999~", {}},
      {"\x1b[1;99999999999A", {{224, 72}}},
      {"\x1b[?1;2c", {}},
      {"a\x1b[Ab", {{'a', 0}, {224, 72}, {'b', 0}}},
      {"\x1b[A\x1b[B", {{224, 72}, {224, 80}}},
  };
  for (const Case& c : cases) EXPECT_EQ(Decode(c.bytes), c.keys) << c.bytes + 1;
}

TEST(KeyDecoderTest, ALoneEscapeIsTheEscKeyOnceTheWaitIsOver) {
  EXPECT_EQ(Decode("\x1b", 0), Keys{});
  EXPECT_EQ(Decode("\x1b", KeyDecoder::kEscapeTimeoutMilliseconds), (Keys{{27, 1}}));
  // ESC then an ordinary byte: the Esc key, then the byte, without waiting.
  EXPECT_EQ(Decode("\x1bx"), (Keys{{27, 1}, {'x', 0}}));
  EXPECT_EQ(Decode("\x1b\x1b[A"), (Keys{{27, 1}, {224, 72}}));
  // An unfinished sequence that times out gives its bytes.
  EXPECT_EQ(Decode("\x1b[", KeyDecoder::kEscapeTimeoutMilliseconds), (Keys{{27, 1}, {'[', 0}}));
}

TEST(KeyDecoderTest, WaitsOnlyWhileASequenceIsUnfinished) {
  KeyDecoder decoder;
  EXPECT_EQ(decoder.WaitMilliseconds(0), -1);
  decoder.Feed(27, 100);
  EXPECT_EQ(decoder.WaitMilliseconds(100), KeyDecoder::kEscapeTimeoutMilliseconds);
  EXPECT_EQ(decoder.WaitMilliseconds(130), KeyDecoder::kEscapeTimeoutMilliseconds - 30);
  decoder.Feed('[', 120);
  decoder.Feed('A', 121);
  EXPECT_EQ(decoder.WaitMilliseconds(121), -1);
  // A late byte after the wait: the ESC went first.
  decoder.Feed(27, 200);
  decoder.Feed('[', 300);
  DecodedKey key;
  ASSERT_TRUE(decoder.Next(&key));
  EXPECT_EQ(key.character, 224);
  ASSERT_TRUE(decoder.Next(&key));
  EXPECT_EQ(key.character, 27);
  ASSERT_TRUE(decoder.Next(&key));
  EXPECT_EQ(key.character, '[');
}

TEST(KeyDecoderTest, AnOverlongSequenceIsDroppedAndDecodingGoesOn) {
  EXPECT_EQ(Decode("\x1b[" + std::string(40, '1') + "~a"), (Keys{{'a', 0}}));
}

}  // namespace
}  // namespace qort
