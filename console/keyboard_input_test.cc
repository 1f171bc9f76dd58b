/*
 * Queues keys on the fixture's screen, then checks what ReadKeystroke returns and what line input
 * leaves in the StandardInput buffer, on the screen and at the cursor. Keys are queued before the
 * read begins, and an empty queue reads as CR. PendingScanCode and EndOfFileKeyEnabled are globals
 * that outlive a single read, so the cases that depend on them set them first.
 */
#include "console/keyboard_input.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/console_test_fixture.h"

namespace qort {
namespace {

struct Key {
  std::uint8_t character;
  std::uint8_t scanCode;
};

TEST_F(ConsoleTest, ReadKeystrokeAnnouncesExtendedKeysWithZero) {
  struct Case {
    Key key;
    std::vector<std::uint8_t> results;
  };
  const Case cases[] = {
      {{0, 59}, {0, 59}},      // F1
      {{224, 72}, {0, 72}},    // Up, from the cursor block
      {{224, 145}, {0, 145}},  // Ctrl+Down
      {{224, 30}, {224}},      // 224 with another scan code is a character
      {{'a', 30}, {'a'}},
  };
  for (const Case& c : cases) {
    PendingScanCode = 0;
    screen().PushKey(c.key.character, c.key.scanCode);
    // The z is a sentinel: reading it straight after the expected results shows that the key gave
    // no further byte and left no scan code pending.
    screen().PushKey('z');
    std::vector<std::uint8_t> results;
    for (std::size_t i = 0; i < c.results.size(); ++i) results.push_back(ReadKeystroke());
    EXPECT_EQ(results, c.results) << int{c.key.character} << "/" << int{c.key.scanCode};
    EXPECT_EQ(ReadKeystroke(), 'z');
  }
  // A keyboard that cannot be read ends a line instead of waiting for ever.
  EXPECT_EQ(ReadKeystroke(), 13);
}

TEST_F(ConsoleTest, ConsoleReadLineEditsOneLine) {
  struct Case {
    const char* name;
    std::vector<Key> keys;
    bool endOfFileKey;
    std::string line;
    std::string shown;  // row 0 afterwards
    int cursorRow, cursorColumn;
  };
  // Scan code 0 will do here, because ReadKeystroke looks at the scan code only for characters 0
  // and 224.
  auto text = [](std::string_view bytes) {
    std::vector<Key> keys;
    for (char byte : bytes) keys.push_back({static_cast<std::uint8_t>(byte), 0});
    return keys;
  };
  auto join = [](std::vector<Key> a, const std::vector<Key>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  // Some literals are split because a hex escape takes in every hex digit after it: "\x1bde" would
  // be one escape, not ESC, d, e. In the last case the b and CR stay unread, and the cursor stays
  // in row 0 because only CR echoes a line end.
  const Case cases[] = {
      {"Enter ends with CR LF", text("abc\r"), false, "abc\r\n", "abc", 1, 0},
      {"BS on an empty line does nothing", text("\bab\b\r"), false, "a\r\n", "a", 1, 0},
      {"ESC erases the whole line",
       text("abc\x1b"
            "de\r"),
       false, "de\r\n", "de", 1, 0},
      {"extended keys change nothing",
       join(join(text("a"), {{0, 59}, {224, 72}, {224, 83}, {0, 71}}), text("b\r")), false,
       "ab\r\n", "ab", 1, 0},
      {"224 with another scan code is stored", join(text("a"), {{224, 30}, {13, 28}}), false,
       "a\xe0\r\n", "a\xe0", 1, 0},
      {"control keys are neither stored nor echoed",
       text("a\t\x01\x1a"
            "b\r"),
       false, "ab\r\n", "ab", 1, 0},
      {"Ctrl-Z ends the line when enabled",
       text("a\x1a"
            "b\r"),
       true, "a\x1a", "a", 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    UseScreen(80, 25);
    Start();
    EndOfFileKeyEnabled = c.endOfFileKey;
    for (const Key& key : c.keys) screen().PushKey(key.character, key.scanCode);
    // Called through the record, so this also checks that its transfer entry leads to the line
    // input.
    EXPECT_EQ(StandardInput.TransferOperation(StandardInput), 0);
    EXPECT_EQ(std::string(StandardInput.BufferAddress, StandardInput.BufferEnd), c.line);
    EXPECT_EQ(StandardInput.BufferPosition, 0u);
    EXPECT_EQ(screen().RowText(0), c.shown);
    EXPECT_EQ(screen().CursorRow(), c.cursorRow);
    EXPECT_EQ(screen().CursorColumn(), c.cursorColumn);
    EXPECT_EQ(IoResult, 0);
  }
}

TEST_F(ConsoleTest, ALineHoldsAtMost126TypedCharacters) {
  Start();
  screen().PushKeys(std::string(130, 'm') + "\r");
  ConsoleReadLine(StandardInput);
  EXPECT_EQ(StandardInput.BufferEnd, 128u);
  EXPECT_EQ(std::string(StandardInput.BufferAddress, 128), std::string(126, 'm') + "\r\n");
  // The 126 echoes wrap at 80 columns: 80 on row 0 and 46 on row 1.
  EXPECT_EQ(screen().RowText(0), std::string(80, 'm'));
  EXPECT_EQ(screen().RowText(1), std::string(46, 'm'));
  // No echo for the four keys that did not fit: 126 echoes and the line end.
  EXPECT_EQ(screen().CountCalls("VioWrtCharStrAtt"), 126);
}

TEST_F(ConsoleTest, RubbingOutAWrappedEchoStopsAtTheLeftEdge) {
  UseScreen(40, 25);
  Start(0, 38);
  screen().PushKeys("abcd\b\b\b\r");
  ConsoleReadLine(StandardInput);
  // Echo puts a and b in columns 38 and 39, then c and d in columns 0 and 1 of row 1. Two
  // backspaces bring the cursor to column 0; the third cannot move left, yet still takes b off the
  // count, from 2 to 1.
  EXPECT_EQ(std::string(StandardInput.BufferAddress, StandardInput.BufferEnd), "a\r\n");
  // The b on the row above stays on the screen; the line lost it all the same.
  EXPECT_EQ(screen().RowText(0), std::string(38, ' ') + "ab");
  EXPECT_EQ(screen().RowText(1), "");
  EXPECT_EQ(screen().CursorRow(), 2);
}

TEST_F(ConsoleTest, ExtendedKeyScanCodesNeverCarryOverIntoALine) {
  Start();
  // X is printable, so without the reset in ConsoleReadLine the line would begin with it.
  PendingScanCode = 'X';  // left over from a ReadKeystroke outside line input
  screen().PushKeys("ok\r");
  ConsoleReadLine(StandardInput);
  EXPECT_EQ(std::string(StandardInput.BufferAddress, StandardInput.BufferEnd), "ok\r\n");
}

}  // namespace
}  // namespace qort
