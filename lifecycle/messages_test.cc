/*
 * Tests the placeholder formatting, the message table and the line-end expansion of report texts.
 * Format gathers its result in a fixed buffer of 64 characters, so the expected texts must fit in
 * it.
 */
#include "lifecycle/messages.h"

#include <string>

#include "gtest/gtest.h"
#include "lifecycle/exception_report.h"
#include "platform/line_end.h"

namespace qort {
namespace {

std::string Format(std::string_view format, std::initializer_list<MessageArgument> arguments) {
  BoundedText<64> text;
  FormatMessage(text, format, arguments);
  return std::string(text.View());
}

TEST(MessagesTest, Placeholders) {
  EXPECT_EQ(Format("%p", {std::uintptr_t{0x1A2B}}), "00001A2B");
  EXPECT_EQ(Format("%p", {std::uint64_t{0x7FFC12345678}}), "7FFC12345678");  // never cut
  // The unsigned 32-bit value widens without a sign, so its top bit does not turn into leading Fs.
  EXPECT_EQ(Format("%x", {std::uint32_t{0xC000001C}}), "C000001C");
  EXPECT_EQ(Format("%x", {std::uint32_t{0}}), "0");
  EXPECT_EQ(Format("%d", {-7}), "-7");
  EXPECT_EQ(Format("%d", {std::int64_t{-2147483647 - 1}}), "-2147483648");
  EXPECT_EQ(Format("I/O error %d", {106}), "I/O error 106");
  EXPECT_EQ(Format("%s of %s", {"Read", "x"}), "Read of x");
  // An unknown kind such as %q is copied as it stands and takes no argument.
  EXPECT_EQ(Format("100%% %q", {}), "100% %q");
  EXPECT_EQ(Format("[%d][%s]", {}), "[][]");  // no argument: nothing
}

TEST(MessagesTest, TextIsCutAtItsRoom) {
  BoundedText<5> text;
  FormatMessage(text, "%s", {"abcdefgh"});
  EXPECT_EQ(text.View(), "abcde");
}

TEST(MessagesTest, EveryReportMessageHasItsText) {
  EXPECT_EQ(LoadMessage(kMessageExceptionReport), "Exception %s in module %s at %p.\n%s%s%s");
  EXPECT_EQ(LoadMessage(kMessageAccessViolation),
            "Access violation at address %p. %s of address %p");
  EXPECT_EQ(LoadMessage(kMessageReportCaption), "Application Error");
  EXPECT_EQ(LoadMessage(0xFF98), "");  // a number without a text
}

// Each line ends as the system's text files end one, the last one too, however the text is
// cut.
TEST(MessagesTest, ExpandLineBreaksEndsEveryLineTheSystemsWay) {
  const std::string end(kTextLineEnd);
  struct Case {
    std::string text;
    std::string expanded;
  };
  // Only the line feed is replaced: a carriage return before it stays as part of the line, and a
  // text without a final line feed still gets a line end.
  const Case cases[] = {
      {"a\nb\r\nc\n", "a" + end + "b\r" + end + "c" + end},
      {"a\nb", "a" + end + "b" + end},
      {"", end},
  };
  for (const Case& c : cases) {
    ReportText out;
    ExpandLineBreaks(c.text, out);
    EXPECT_EQ(out.View(), c.expanded) << c.text;
  }
  // 300 characters overfill the text: it must be full to its capacity and still finish with a
  // whole line end, so some of the x's give way to it.
  ReportText full;
  ExpandLineBreaks(std::string(300, 'x'), full);
  EXPECT_EQ(full.View().size(), kReportTextCapacity);
  EXPECT_EQ(full.View().substr(kReportTextCapacity - end.size()), end);
}

}  // namespace
}  // namespace qort
