#include "platform/win32/console_keyboard.h"

#include <windows.h>

#include "platform/cp437.h"
#include "platform/win32/console_handle.h"

namespace qort {
namespace {

constexpr std::uint8_t kExtendedKey = 0;
constexpr std::uint8_t kExtendedKeyPrefix = 224;
constexpr std::uint8_t kFinalCharacter = 0x40;  // fbStatus: a complete key
constexpr char16_t kFirstBeyondAscii = 0x80;
constexpr char16_t kTab = 0x09;
// fsState.
constexpr std::uint16_t kStateLeftShift = 0x0002;
constexpr std::uint16_t kStateCtrl = 0x0004;
constexpr std::uint16_t kStateAlt = 0x0008;

// Scan codes of the keys whose Shift, Ctrl and Alt forms have codes of their own.
constexpr std::uint8_t kScanF1 = 0x3B;
constexpr std::uint8_t kScanF10 = 0x44;
constexpr std::uint8_t kScanF11 = 0x57;
constexpr std::uint8_t kScanF12 = 0x58;
constexpr std::uint8_t kScanTab = 0x0F;

enum Modifier { kPlain, kShift, kCtrl, kAlt };

// F1 to F10 in their four forms count up from these; F11 and F12 have codes apart.
constexpr std::uint8_t kFunctionKeyBase[] = {0x3B, 0x54, 0x5E, 0x68};
constexpr std::uint8_t kF11[] = {0x85, 0x87, 0x89, 0x8B};
constexpr std::uint8_t kF12[] = {0x86, 0x88, 0x8A, 0x8C};

// The cursor and editing keys: scan code, and its Ctrl and Alt forms.
struct EditingKey {
  std::uint8_t plain, ctrl, alt;
};
constexpr EditingKey kEditingKeys[] = {
    {0x47, 0x77, 0x97},  // Home
    {0x48, 0x8D, 0x98},  // Up
    {0x49, 0x84, 0x99},  // PgUp
    {0x4B, 0x73, 0x9B},  // Left
    {0x4D, 0x74, 0x9D},  // Right
    {0x4F, 0x75, 0x9F},  // End
    {0x50, 0x91, 0xA0},  // Down
    {0x51, 0x76, 0xA1},  // PgDn
    {0x52, 0x92, 0xA2},  // Ins
    {0x53, 0x93, 0xA3},  // Del
};

bool IsModifierKey(std::uint16_t virtualKey) {
  switch (virtualKey) {
    case VK_SHIFT:
    case VK_CONTROL:
    case VK_MENU:
    case VK_CAPITAL:
    case VK_NUMLOCK:
    case VK_SCROLL:
    case VK_LWIN:
    case VK_RWIN:
      return true;
    default:
      return false;
  }
}

// The strongest modifier held: Alt over Ctrl over Shift.
Modifier ModifierOf(std::uint32_t controlKeys) {
  if ((controlKeys & (LEFT_ALT_PRESSED | RIGHT_ALT_PRESSED)) != 0) return kAlt;
  if ((controlKeys & (LEFT_CTRL_PRESSED | RIGHT_CTRL_PRESSED)) != 0) return kCtrl;
  if ((controlKeys & SHIFT_PRESSED) != 0) return kShift;
  return kPlain;
}

std::uint8_t ExtendedScanCode(std::uint8_t scan, Modifier modifier) {
  if (scan >= kScanF1 && scan <= kScanF10) {
    return static_cast<std::uint8_t>(kFunctionKeyBase[modifier] + (scan - kScanF1));
  }
  if (scan == kScanF11) return kF11[modifier];
  if (scan == kScanF12) return kF12[modifier];
  for (const EditingKey& key : kEditingKeys) {
    if (key.plain != scan) continue;
    if (modifier == kCtrl) return key.ctrl;
    if (modifier == kAlt) return key.alt;
    return scan;
  }
  return scan;
}

std::uint16_t StateOf(std::uint32_t controlKeys) {
  std::uint16_t state = 0;
  // The console does not tell the two Shift keys apart.
  if ((controlKeys & SHIFT_PRESSED) != 0) state |= kStateLeftShift;
  if ((controlKeys & (LEFT_CTRL_PRESSED | RIGHT_CTRL_PRESSED)) != 0) state |= kStateCtrl;
  if ((controlKeys & (LEFT_ALT_PRESSED | RIGHT_ALT_PRESSED)) != 0) state |= kStateAlt;
  return state;
}

}  // namespace

bool KeyOfConsoleEvent(const ConsoleKeyEvent& event, KBDKEYINFO* key) {
  if (!event.keyDown || IsModifierKey(event.virtualKey)) return false;
  *key = KBDKEYINFO{};
  key->fbStatus = kFinalCharacter;
  key->fsState = StateOf(event.controlKeys);
  const auto scan = static_cast<std::uint8_t>(event.scanCode);
  const Modifier modifier = ModifierOf(event.controlKeys);
  // AltGr (right Alt with Ctrl) types characters; Alt alone makes a letter a key of its own,
  // and Shift makes Tab the back tab.
  const bool altGr = (event.controlKeys & RIGHT_ALT_PRESSED) != 0 &&
                     (event.controlKeys & (LEFT_CTRL_PRESSED | RIGHT_CTRL_PRESSED)) != 0;
  const bool characterKey = event.character != 0 && (modifier != kAlt || altGr) &&
                            !(event.character == kTab && modifier == kShift);
  if (characterKey) {
    const int byte =
        event.character < kFirstBeyondAscii ? event.character : Cp437ByteOfGlyph(event.character);
    if (byte < 0) return false;
    key->chChar = static_cast<std::uint8_t>(byte);
    key->chScan = scan;
    return true;
  }
  const bool editingBlock = (event.controlKeys & ENHANCED_KEY) != 0;
  key->chChar = editingBlock ? kExtendedKeyPrefix : kExtendedKey;
  key->chScan = scan == kScanTab ? kScanTab : ExtendedScanCode(scan, modifier);
  return true;
}

ApiRet ConsoleKeyboard::KbdCharIn(KBDKEYINFO* key, std::uint16_t wait, HKbd /*keyboard*/) {
  *key = KBDKEYINFO{};
  if (!openTried_) {
    openTried_ = true;
    input_ = OpenConsole("CONIN$");
  }
  if (input_ == nullptr) return ERROR_KBD_NO_KEYBOARD;
  const HANDLE input = static_cast<HANDLE>(input_);
  for (;;) {
    const DWORD waited = WaitForSingleObjectEx(input, wait == IO_NOWAIT ? 0 : INFINITE, TRUE);
    if (waited == WAIT_IO_COMPLETION) continue;
    if (waited == WAIT_TIMEOUT) return ERROR_KBD_NO_KEYBOARD;
    if (waited != WAIT_OBJECT_0) return ERROR_KBD_NO_KEYBOARD;
    INPUT_RECORD record;
    DWORD read = 0;
    if (!ReadConsoleInputW(input, &record, 1, &read)) return ERROR_KBD_NO_KEYBOARD;
    if (read == 0 || record.EventType != KEY_EVENT) continue;
    const KEY_EVENT_RECORD& event = record.Event.KeyEvent;
    const ConsoleKeyEvent fields{
        event.bKeyDown != FALSE, event.wVirtualKeyCode, event.wVirtualScanCode,
        static_cast<char16_t>(event.uChar.UnicodeChar), event.dwControlKeyState};
    if (!KeyOfConsoleEvent(fields, key)) continue;
    key->time = GetTickCount();
    return NO_ERROR;
  }
}

}  // namespace qort
