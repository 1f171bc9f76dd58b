/*
 * Feeds hand-made events to KeyOfConsoleEvent, so no console is needed. One table holds events
 * that must give a key, with the character and scan code expected; another holds events that must
 * be rejected; a last test looks at the state and status fields.
 */
#include "platform/win32/console_keyboard.h"

#include <gtest/gtest.h>
#include <windows.h>

namespace qort {
namespace {

TEST(KeyOfConsoleEventTest, CharactersAndExtendedKeysAsLineInputTakesThem) {
  constexpr std::uint32_t kNone = 0;
  constexpr std::uint32_t kShift = SHIFT_PRESSED;
  constexpr std::uint32_t kCtrl = LEFT_CTRL_PRESSED;
  constexpr std::uint32_t kAlt = LEFT_ALT_PRESSED;
  // Windows reports AltGr as right Alt together with left Ctrl; with either bit missing, the @
  // case would not take the AltGr path.
  constexpr std::uint32_t kAltGr = RIGHT_ALT_PRESSED | LEFT_CTRL_PRESSED;
  // This bit alone separates the two Up keys below: both have scan code 0x48, but chChar is 0
  // without it and 224 with it.
  constexpr std::uint32_t kBlock = ENHANCED_KEY;
  struct Case {
    const char* what;
    std::uint16_t virtualKey, scanCode;
    char16_t character;
    std::uint32_t controlKeys;
    std::uint8_t chChar, chScan;
  };
  // Virtual keys, scan codes and characters as the console reports them (seen under wine
  // for keys typed into a terminal).
  const Case cases[] = {
      {"a", 'A', 0x1E, u'a', kNone, 'a', 0x1E},
      {"A", 'A', 0x1E, u'A', kShift, 'A', 0x1E},
      {"Enter", VK_RETURN, 0x1C, u'\r', kNone, 0x0D, 0x1C},
      {"Backspace", VK_BACK, 0x0E, u'\b', kNone, 0x08, 0x0E},
      {"Escape", VK_ESCAPE, 0x01, 0x1B, kNone, 0x1B, 0x01},
      {"Ctrl-A", 'A', 0x1E, 0x01, kCtrl, 0x01, 0x1E},
      {"a umlaut", 0, 0, u'\u00E4', kNone, 0x84, 0},
      {"box drawing", 0, 0, u'\u2550', kNone, 0xCD, 0},
      {"AltGr @", 'Q', 0x10, u'@', kAltGr, '@', 0x10},
      {"Alt-X", 'X', 0x2D, u'x', kAlt, 0, 0x2D},
      {"Tab", VK_TAB, 0x0F, u'\t', kNone, 0x09, 0x0F},
      {"Shift-Tab", VK_TAB, 0x0F, u'\t', kShift, 0, 0x0F},
      {"F1", VK_F1, 0x3B, 0, kNone, 0, 0x3B},
      {"F5", VK_F5, 0x3F, 0, kNone, 0, 0x3F},
      {"Shift-F1", VK_F1, 0x3B, 0, kShift, 0, 0x54},
      {"Ctrl-F10", VK_F10, 0x44, 0, kCtrl, 0, 0x67},
      {"Alt-F2", VK_F2, 0x3C, 0, kAlt, 0, 0x69},
      {"F11", VK_F11, 0x57, 0, kNone, 0, 0x85},
      {"Alt-F12", VK_F12, 0x58, 0, kAlt, 0, 0x8C},
      {"Up, keypad", VK_UP, 0x48, 0, kNone, 0, 0x48},
      {"Up, cursor block", VK_UP, 0x48, 0, kBlock, 224, 0x48},
      {"Ctrl-Left", VK_LEFT, 0x4B, 0, kBlock | kCtrl, 224, 0x73},
      {"Alt-End", VK_END, 0x4F, 0, kBlock | kAlt, 224, 0x9F},
      {"Delete", VK_DELETE, 0x53, 0, kBlock, 224, 0x53},
      {"Ctrl-Delete", VK_DELETE, 0x53, 0, kBlock | kCtrl, 224, 0x93},
  };
  for (const Case& c : cases) {
    KBDKEYINFO key{};
    // ASSERT ends the test at a rejected event, since the codes compared next would mean nothing.
    ASSERT_TRUE(
        KeyOfConsoleEvent({true, c.virtualKey, c.scanCode, c.character, c.controlKeys}, &key))
        << c.what;
    EXPECT_EQ(key.chChar, c.chChar) << c.what;
    EXPECT_EQ(key.chScan, c.chScan) << c.what;
  }
}

TEST(KeyOfConsoleEventTest, EventsThatAreNoKeyOfTheirOwn) {
  struct Case {
    const char* what;
    ConsoleKeyEvent event;
  };
  // The first event has a character and a scan code, so only keyDown can reject it. The modifiers
  // fall to their virtual keys, and the euro sign to the code page lookup, which finds no byte for
  // it.
  const Case cases[] = {
      {"a let go", {false, 'A', 0x1E, u'a', 0}},
      {"Shift alone", {true, VK_SHIFT, 0x2A, 0, SHIFT_PRESSED}},
      {"Ctrl alone", {true, VK_CONTROL, 0x1D, 0, LEFT_CTRL_PRESSED}},
      {"Alt alone", {true, VK_MENU, 0x38, 0, LEFT_ALT_PRESSED}},
      {"Caps Lock", {true, VK_CAPITAL, 0x3A, 0, CAPSLOCK_ON}},
      {"a character no byte shows", {true, 0, 0, u'\u20AC', 0}},
  };
  for (const Case& c : cases) {
    KBDKEYINFO key{};
    EXPECT_FALSE(KeyOfConsoleEvent(c.event, &key)) << c.what;
  }
}

TEST(KeyOfConsoleEventTest, TheShiftStateComesAlong) {
  KBDKEYINFO key{};
  // Ctrl outranks Shift when a scan code is chosen, yet both bits must show in fsState. The event
  // has a character and no Alt, so it passes as a character key.
  ASSERT_TRUE(KeyOfConsoleEvent({true, 'A', 0x1E, u'A', SHIFT_PRESSED | LEFT_CTRL_PRESSED}, &key));
  EXPECT_EQ(key.fsState, 0x0002 | 0x0004);
  EXPECT_EQ(key.fbStatus, 0x40);
}

}  // namespace
}  // namespace qort
