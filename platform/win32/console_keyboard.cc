/*
 * Takes records off the console's input buffer one at a time until one amounts to a key press.
 * KbdCharIn does the waiting and reading and passes the fields of each key event to
 * KeyOfConsoleEvent, which touches no console and either rejects the event or fills in the
 * character, scan code and shift state. Keys without a character get their code from
 * ExtendedScanCode, by the strongest modifier held. The input handle is opened at the first call
 * and kept in the object for later ones.
 */
#include "platform/win32/console_keyboard.h"

#include <windows.h>

#include "platform/cp437.h"
#include "platform/scan_codes.h"
#include "platform/win32/console_handle.h"

namespace qort {
namespace {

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
// F11's and F12's places among the function keys.
constexpr int kF11Index = 10;
constexpr int kF12Index = 11;

// The order is that of the byModifier array in ExtendedScanCode, which these values index.
enum Modifier { kPlain, kShift, kCtrl, kAlt };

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

// The function key (0 for F1) of the console's scan code; -1 for another key.
int FunctionKeyOfScan(std::uint8_t scan) {
  // F1 to F10 have consecutive scan codes, so F10 gives 0x44 - 0x3B = 9; F11 and F12 lie apart and
  // need their own tests.
  if (scan >= kScanF1 && scan <= kScanF10) return scan - kScanF1;
  if (scan == kScanF11) return kF11Index;
  if (scan == kScanF12) return kF12Index;
  return -1;
}

std::uint8_t ExtendedScanCode(std::uint8_t scan, Modifier modifier) {
  if (const int key = FunctionKeyOfScan(scan); key >= 0) {
    const FunctionScanCodes& codes = kFunctionScanCodes[key];
    const std::uint8_t byModifier[] = {codes.plain, codes.shift, codes.control, codes.alt};
    return byModifier[modifier];
  }
  // Only Ctrl and Alt change an editing key's code: Left, 0x4B, becomes 0x73 with Ctrl but keeps
  // 0x4B with Shift. A key in neither table, such as X with Alt, falls through with its own scan
  // code.
  for (const EditingScanCodes& codes : kEditingScanCodes) {
    if (codes.plain != scan) continue;
    if (modifier == kCtrl) return codes.control;
    if (modifier == kAlt) return codes.alt;
    return scan;
  }
  return scan;
}

// Unlike ModifierOf, this keeps all the modifiers held: Shift with Ctrl gives 0x0002 | 0x0004 =
// 0x0006.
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
  // Windows reports a modifier key as a key press of its own, without a character; let through, it
  // would come out below as an extended key.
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
  // ModifierOf ranks Alt first, so AltGr arrives here as kAlt and needs the exception to keep its
  // character.
  const bool characterKey = event.character != 0 && (modifier != kAlt || altGr) &&
                            !(event.character == kTab && modifier == kShift);
  if (characterKey) {
    const int byte =
        event.character < kFirstBeyondAscii ? event.character : Cp437ByteOfGlyph(event.character);
    // By now *key is partly filled, so its contents count only when the result is true.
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
  // A failed open is remembered too: later calls fail at once and do not try again.
  if (!openTried_) {
    openTried_ = true;
    input_ = OpenConsole("CONIN$");
  }
  if (input_ == nullptr) return ERROR_KBD_NO_KEYBOARD;
  const HANDLE input = static_cast<HANDLE>(input_);
  for (;;) {
    const DWORD waited = WaitForSingleObjectEx(input, wait == IO_NOWAIT ? 0 : INFINITE, TRUE);
    // A queued call has run, but that says nothing about input, so the wait starts over.
    if (waited == WAIT_IO_COMPLETION) continue;
    if (waited == WAIT_TIMEOUT) return ERROR_KBD_NO_KEYBOARD;
    if (waited != WAIT_OBJECT_0) return ERROR_KBD_NO_KEYBOARD;
    INPUT_RECORD record;
    DWORD read = 0;
    if (!ReadConsoleInputW(input, &record, 1, &read)) return ERROR_KBD_NO_KEYBOARD;
    // Mouse, focus and window-size records signal the handle as well. They are taken off and
    // skipped, and the next wait decides whether more input is there.
    if (read == 0 || record.EventType != KEY_EVENT) continue;
    const KEY_EVENT_RECORD& event = record.Event.KeyEvent;
    const ConsoleKeyEvent fields{
        event.bKeyDown != FALSE, event.wVirtualKeyCode, event.wVirtualScanCode,
        static_cast<char16_t>(event.uChar.UnicodeChar), event.dwControlKeyState};
    if (!KeyOfConsoleEvent(fields, key)) continue;
    // The time must be set last, because KeyOfConsoleEvent clears the whole structure.
    key->time = GetTickCount();
    return NO_ERROR;
  }
}

}  // namespace qort
