// Turns the bytes a terminal sends for keys into the character and scan codes of the
// keyboard: cursor and editing keys become 224 with their scan code, function keys 0 with
// theirs, DEL and BS 8, CR and LF 13, a lone ESC (nothing following within a short time) 27,
// every other byte itself. Fed bytes and the time they came; no I/O.
#ifndef QORT_PLATFORM_POSIX_KEY_DECODER_H_
#define QORT_PLATFORM_POSIX_KEY_DECODER_H_

#include <cstddef>
#include <cstdint>

namespace qort {

struct DecodedKey {
  std::uint8_t character;
  std::uint8_t scanCode;
};

class KeyDecoder {
 public:
  // How long an ESC waits for the rest of a sequence before it counts as the Esc key.
  static constexpr std::int64_t kEscapeTimeoutMilliseconds = 50;

  // One byte received at `nowMilliseconds` (any monotonic clock).
  void Feed(std::uint8_t byte, std::int64_t nowMilliseconds);
  // Time has passed without a byte: an unfinished sequence that has waited long enough is
  // given as the keys of its bytes.
  void Tick(std::int64_t nowMilliseconds);
  // Takes the next decoded key; false when there is none yet.
  bool Next(DecodedKey* key);
  // How long to wait for more bytes before calling Tick; -1 when nothing is unfinished.
  int WaitMilliseconds(std::int64_t nowMilliseconds) const;

 private:
  static constexpr std::size_t kSequenceCapacity = 16;
  static constexpr std::size_t kQueueCapacity = 128;

  void Emit(std::uint8_t character, std::uint8_t scanCode);
  void EmitPlain(std::uint8_t byte);
  // Gives the unfinished sequence's bytes as plain keys.
  void FlushSequence();
  // Acts on a complete sequence in sequence_.
  void DecodeSequence();

  std::uint8_t sequence_[kSequenceCapacity] = {};
  std::size_t sequenceLength_ = 0;
  std::int64_t lastByteTime_ = 0;
  bool discarding_ = false;  // inside an overlong sequence
  DecodedKey queue_[kQueueCapacity] = {};
  std::size_t queueHead_ = 0;
  std::size_t queueLength_ = 0;
};

}  // namespace qort

#endif  // QORT_PLATFORM_POSIX_KEY_DECODER_H_
