#include "console/keyboard_input.h"

#include "console/console.h"
#include "platform/kbdcalls.h"
#include "platform/scan_codes.h"

namespace qort {

std::uint8_t PendingScanCode = 0;
bool EndOfFileKeyEnabled = false;

namespace {

constexpr std::uint8_t kBackspace = 8;
constexpr std::uint8_t kLineFeed = 10;
constexpr std::uint8_t kCarriageReturn = 13;
constexpr std::uint8_t kEndOfFile = 26;  // Ctrl-Z
constexpr std::uint8_t kEscape = 27;
constexpr std::uint8_t kFirstPrintable = 32;
constexpr std::uint32_t kLineEndRoom = 2;  // CR LF after the typed characters
constexpr char kRubOut[] = {'\b', ' ', '\b'};
constexpr char kLineEnd[] = {'\r', '\n'};

// The cursor and editing block: with character code 224 only these are extended keys.
constexpr std::uint8_t kEditingBlockScanCodes[] = {
    71, 72,  73,  75,  77,  79,  80,  81,  82,   // Home Up PgUp Left Right End Down PgDn Ins
    83, 115, 116, 117, 118, 119, 132, 141, 145,  // Del, and the Ctrl forms of the cursor keys
};

bool IsEditingBlockKey(std::uint8_t scanCode) {
  for (std::uint8_t code : kEditingBlockScanCodes) {
    if (code == scanCode) return true;
  }
  return false;
}

void RubOut() {
  DisplayText(kRubOut, sizeof kRubOut);
}

}  // namespace

std::uint8_t ReadKeystroke() {
  if (PendingScanCode != 0) {
    const std::uint8_t scanCode = PendingScanCode;
    PendingScanCode = 0;
    return scanCode;
  }
  KBDKEYINFO key{};
  if (KbdCharIn(&key, IO_WAIT, kKeyboardHandle) != NO_ERROR) return kCarriageReturn;
  if (key.chChar == kExtendedKey ||
      (key.chChar == kExtendedKeyPrefix && IsEditingBlockKey(key.chScan))) {
    PendingScanCode = key.chScan;
    return kExtendedKey;
  }
  return key.chChar;
}

std::int32_t ConsoleReadLine(FileVariable& file) {
  char* const line = file.BufferAddress;
  const std::uint32_t capacity = file.BufferSize - kLineEndRoom;
  std::uint32_t count = 0;
  std::uint8_t key;
  for (;;) {
    // The scan code of an extended key is thrown away: extended keys never reach the line.
    PendingScanCode = 0;
    key = ReadKeystroke();
    if (key == kBackspace) {
      if (count > 0) {
        RubOut();
        --count;
      }
    } else if (key == kEscape) {
      while (count > 0) {
        RubOut();
        --count;
      }
    } else if (key >= kFirstPrintable) {
      if (count < capacity) {
        line[count++] = static_cast<char>(key);
        DisplayText(&line[count - 1], 1);
      }
    }
    if (key == kCarriageReturn || (key == kEndOfFile && EndOfFileKeyEnabled)) break;
  }
  line[count++] = static_cast<char>(key);
  if (key == kCarriageReturn) {
    line[count++] = static_cast<char>(kLineFeed);
    DisplayText(kLineEnd, sizeof kLineEnd);
  }
  file.BufferPosition = 0;
  file.BufferEnd = count;
  return 0;
}

}  // namespace qort
