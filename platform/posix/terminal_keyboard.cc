#include "platform/posix/terminal_keyboard.h"

#include <errno.h>
#include <poll.h>
#include <unistd.h>

#include "platform/posix/clock.h"

namespace qort {
namespace {

constexpr std::size_t kReadChunk = 32;

}  // namespace

ApiRet TerminalKeyboard::KbdCharIn(KBDKEYINFO* key, std::uint16_t wait, HKbd /*keyboard*/) {
  *key = KBDKEYINFO{};
  const int fd = terminal_.Descriptor();
  if (fd < 0 || !terminal_.EnterKeyMode()) return ERROR_KBD_NO_KEYBOARD;
  char bytes[kReadChunk];
  std::size_t got = terminal_.TakeTypeAhead(bytes, sizeof bytes);
  for (;;) {
    const std::int64_t now = NowMilliseconds();
    for (std::size_t i = 0; i < got; ++i) decoder_.Feed(static_cast<std::uint8_t>(bytes[i]), now);
    got = 0;
    decoder_.Tick(now);
    DecodedKey decoded;
    if (decoder_.Next(&decoded)) {
      key->chChar = decoded.character;
      key->chScan = decoded.scanCode;
      key->time = static_cast<std::uint32_t>(now);
      return NO_ERROR;
    }
    const int pending = decoder_.WaitMilliseconds(now);
    const int timeout = wait == IO_NOWAIT ? 0 : pending;
    pollfd ready{fd, POLLIN, 0};
    const int polled = poll(&ready, 1, timeout);
    if (polled < 0 && errno != EINTR) return ERROR_KBD_NO_KEYBOARD;
    if (polled <= 0) {
      if (wait == IO_NOWAIT && pending < 0) return ERROR_KBD_NO_KEYBOARD;
      continue;  // an unfinished sequence may have waited long enough now
    }
    // A read from the background fails instead of stopping the process: the terminal's stop
    // signals are blocked.
    const ssize_t count = read(fd, bytes, sizeof bytes);
    if (count > 0) {
      got = static_cast<std::size_t>(count);
    } else if (count == 0 || (errno != EINTR && errno != EAGAIN)) {
      return ERROR_KBD_NO_KEYBOARD;  // hung up, or not ours to read
    }
  }
}

}  // namespace qort
