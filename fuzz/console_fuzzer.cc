// Fuzzes the console over the in-memory screen: text through DisplayText on windows of any
// size (the pending run fills exactly at 256 columns), keys through the terminal's key decoder
// and line input. Checks that the cursor stays on the screen and a line stays in its buffer.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "console/console.h"
#include "console/keyboard_input.h"
#include "platform/posix/key_decoder.h"
#include "tests/support/memory_control_program.h"
#include "tests/support/memory_screen.h"
#include "tests/support/runtime_reset.h"

namespace {

constexpr int kMaximumColumns = 300;
constexpr int kMaximumRows = 60;
constexpr std::size_t kHeaderSize = 4;

void Check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < kHeaderSize) return 0;
  const int columns = 1 + (data[0] | (data[1] << 8)) % kMaximumColumns;
  const int rows = 1 + data[2] % kMaximumRows;
  const bool asKeys = (data[3] & 1) != 0;
  data += kHeaderSize;
  size -= kHeaderSize;

  qort::MemoryControlProgram system;
  qort::MemoryScreen screen(columns, rows);
  qort::InstallControlProgram(&system);
  qort::InstallVideoSubsystem(&screen);
  qort::InstallKeyboardSubsystem(&screen);
  qort::ResetRuntimeForTests();
  screen.SetCursor(rows / 2, columns / 2);
  qort::ConsoleStartup();

  if (asKeys) {
    // The bytes as a terminal sends them, 20 ms apart, so that a lone ESC times out now and then.
    qort::KeyDecoder decoder;
    std::int64_t now = 0;
    for (std::size_t i = 0; i < size; ++i) {
      now += (data[i] & 0x80) ? 20 : 0;
      decoder.Feed(data[i], now);
      qort::DecodedKey key;
      while (decoder.Next(&key)) screen.PushKey(key.character, key.scanCode);
    }
    decoder.Tick(now + qort::KeyDecoder::kEscapeTimeoutMilliseconds);
    qort::DecodedKey key;
    while (decoder.Next(&key)) screen.PushKey(key.character, key.scanCode);
    while (screen.PendingKeys() > 0) {
      qort::StandardInput.TransferOperation(qort::StandardInput);
      Check(qort::StandardInput.BufferEnd >= 1 && qort::StandardInput.BufferEnd <= 128);
    }
  } else {
    qort::DisplayText(reinterpret_cast<const char*>(data), static_cast<std::uint32_t>(size));
  }
  Check(screen.CursorRow() < rows && screen.CursorColumn() < columns);
  Check(qort::IoResult == 0);
  qort::InstallVideoSubsystem(nullptr);
  qort::InstallKeyboardSubsystem(nullptr);
  return 0;
}
