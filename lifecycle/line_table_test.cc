#include "lifecycle/line_table.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "lifecycle/module_registry.h"
#include "tests/support/runtime_reset.h"

namespace qort {
namespace {

// Builds a table record by record.
class TableBuilder {
 public:
  TableBuilder& File(const std::string& name) {
    bytes_.push_back(kLineTableFileName);
    // The length takes one byte, so a name may have at most 255 characters.
    bytes_.push_back(static_cast<std::uint8_t>(name.size()));
    for (char c : name) bytes_.push_back(static_cast<std::uint8_t>(c) ^ kLineTableNameMask);
    return *this;
  }
  TableBuilder& Line(std::uint16_t advance) {
    bytes_.push_back(kLineTableLineAdvance);
    Put16(advance);
    return *this;
  }
  TableBuilder& LineAndPosition(std::uint16_t lineAdvance, std::uint32_t positionAdvance) {
    bytes_.push_back(kLineTableLineAndPosition);
    Put16(lineAdvance);
    // Low byte first, as Read32 puts it together; the shift binds before the mask.
    for (int shift = 0; shift < 32; shift += 8) bytes_.push_back(positionAdvance >> shift & 0xFF);
    return *this;
  }
  TableBuilder& Packed(int lineAdvance, int positionAdvance) {
    bytes_.push_back(static_cast<std::uint8_t>(lineAdvance << 6 | positionAdvance));
    return *this;
  }
  std::vector<std::uint8_t> End() {
    bytes_.push_back(kLineTableEnd);
    return bytes_;
  }

 private:
  void Put16(std::uint16_t value) {
    bytes_.push_back(value & 0xFF);
    bytes_.push_back(value >> 8);
  }
  std::vector<std::uint8_t> bytes_;
};

struct Found {
  std::string file;
  int line;
  bool operator==(const Found&) const = default;
};

std::optional<Found> Walk(const std::vector<std::uint8_t>& table, std::int32_t offset) {
  SourcePosition position;
  // A failed walk may leave a file name behind, so its position is dropped rather than compared.
  if (!WalkLineTable(table.data(), offset, &position)) return std::nullopt;
  return Found{std::string(position.FileName()), position.line};
}

std::ostream& operator<<(std::ostream& out, const Found& found) {
  return out << found.file << "#" << found.line;
}

// a.cc: line 10 at 100, 11 at 120, 16 at 130; then b.h from 180 with line 20.
const std::vector<std::uint8_t> kTwoFiles = TableBuilder()
                                                .File("a.cc")
                                                .LineAndPosition(11, 101)
                                                .Packed(1, 20)
                                                .Line(5)
                                                .Packed(0, 10)
                                                .File("b.h")
                                                .LineAndPosition(4, 50)
                                                .End();

TEST(LineTableTest, WalksToTheLineInWhichAnOffsetLies) {
  struct Case {
    std::int32_t offset;
    std::optional<Found> expected;
  };
  const Case cases[] = {
      {100, Found{"a.cc", 10}},                            // a line's first byte
      {110, Found{"a.cc", 10}},                            // inside it
      {120, Found{"a.cc", 11}}, {125, Found{"a.cc", 11}},  // a bare line advance moves no position
      {130, Found{"a.cc", 16}}, {180, Found{"b.h", 20}},
      {500, std::nullopt},  // past the last position: the end record
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.offset);
    EXPECT_EQ(Walk(kTwoFiles, c.offset), c.expected);
  }
}

TEST(LineTableTest, FirstPositionAfterAFileNameCountsWithinTenBytes) {
  struct Case {
    std::int32_t offset;
    std::optional<Found> expected;
  };
  const Case cases[] = {
      // Before the first position: the line remembered so far is 0.
      {90, Found{"a.cc", 0}},
      {95, Found{"a.cc", 0}},
      {89, std::nullopt},
      // Between a.cc's last position and b.h's first: b.h with a.cc's last line when close.
      {170, Found{"b.h", 16}},
      {169, std::nullopt},
      {150, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.offset);
    EXPECT_EQ(Walk(kTwoFiles, c.offset), c.expected);
  }
}

TEST(LineTableTest, PositionsCompareAsSigned32BitNumbers) {
  // The first position is 0x80000000, below every non-negative offset when signed.
  const auto table = TableBuilder()
                         .File("s.cc")
                         .LineAndPosition(8, 0x80000001)
                         .LineAndPosition(1, 0x80000032)
                         .End();
  EXPECT_EQ(Walk(table, 40), (Found{"s.cc", 7}));
  EXPECT_EQ(Walk(table, 50), (Found{"s.cc", 8}));
}

TEST(LineTableTest, LineNumberIsTheLow16BitsOfTheCounter) {
  const auto table = TableBuilder().File("big.cc").Line(0xFFFF).Line(4466).Packed(0, 11).End();
  // The counter reaches 65535 + 4466 - 1 = 70000, whose low 16 bits are 4464.
  EXPECT_EQ(Walk(table, 10), (Found{"big.cc", (0xFFFF + 4466 - 1) & 0xFFFF}));
}

TEST(LineTableTest, EmptyTableFindsNothing) {
  EXPECT_EQ(Walk(TableBuilder().End(), 0), std::nullopt);
}

class FindSourceLineTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetRuntimeForTests(); }
  void TearDown() override { ResetRuntimeForTests(); }
};

TEST_F(FindSourceLineTest, LooksInTheModuleWithTheHighestBaseNotAboveTheAddress) {
  static ModuleRecord low{0, 0, 0x1000, 0x2000, kNoLineTable, 0};
  static ModuleRecord high{0, 0, 0x9000, 0xA000, kNoLineTable, 0};
  static const auto lowTable = TableBuilder().File("low.cc").LineAndPosition(3, 0x11).End();
  static const auto highTable = TableBuilder().File("high.cc").LineAndPosition(5, 0x21).End();
  SetLineTable(low, lowTable.data());
  SetLineTable(high, highTable.data());
  RegisterModule(&high);
  RegisterModule(&low);

  SourcePosition position;
  ASSERT_TRUE(FindSourceLine(0x9020, &position));
  EXPECT_EQ(position.FileName(), "high.cc");
  EXPECT_EQ(position.line, 4);
  ASSERT_TRUE(FindSourceLine(0x1010, &position));
  EXPECT_EQ(position.FileName(), "low.cc");
  EXPECT_EQ(position.line, 2);
  EXPECT_FALSE(FindSourceLine(0x0FFF, &position));  // below every module

  EXPECT_EQ(ReportedCodeAddress(0x9020), 0x20u);
  EXPECT_EQ(ReportedCodeAddress(0x0FFF), 0x0FFFu);
}

// A module loaded away from where it was linked: its line table counts from where it is, the
// reports show the address its file gives the same instruction.
TEST_F(FindSourceLineTest, AReportedAddressIsWhereTheModuleWasLinked) {
  static ModuleRecord moved{0, 0, 0x5A0000, 0x5B0000, kNoLineTable, 0x400000};
  static const auto table = TableBuilder().File("moved.cc").LineAndPosition(7, 0x1235).End();
  SetLineTable(moved, table.data());
  RegisterModule(&moved);
  SourcePosition position;
  ASSERT_TRUE(FindSourceLine(0x5A1234, &position));
  EXPECT_EQ(position.line, 6);
  EXPECT_EQ(ReportedCodeAddress(0x5A1234), 0x401234u);
  EXPECT_EQ(ReportedCodeAddress(0x5A0000), 0x400000u);
}

// An address past the module's code has no line, however far past: an offset that is a
// multiple of 2 to the 32 beyond a recorded position must not alias onto it.
TEST_F(FindSourceLineTest, AnAddressPastTheModulesCodeFindsNothing) {
  static ModuleRecord module{0, 0, 0x1000, 0x2000, kNoLineTable, 0};
  static const auto table = TableBuilder().File("own.cc").LineAndPosition(3, 0x11).End();
  SetLineTable(module, table.data());
  RegisterModule(&module);
  SourcePosition position;
  ASSERT_TRUE(FindSourceLine(0x1010, &position));
  for (const std::uint64_t address :
       {std::uint64_t{0x2000}, std::uint64_t{0x100001010}, std::uint64_t{0x7FFF00001010}}) {
    if (address > UINTPTR_MAX) continue;  // no such address on a 32-bit processor
    EXPECT_FALSE(FindSourceLine(static_cast<std::uintptr_t>(address), &position)) << address;
  }
}

// A program linked high (mips64el at 0x120000000, a 32-bit one above 2 GiB): positions count
// from its lowest linked address, while the report keeps the address that addr2line takes.
TEST_F(FindSourceLineTest, PositionsCountFromTheLowestLinkedAddress) {
  constexpr std::uintptr_t kLinked = sizeof(std::uintptr_t) > sizeof(std::uint32_t)
                                         ? static_cast<std::uintptr_t>(0x120000000)
                                         : 0x80000000;
  static ModuleRecord module{0, 0, 0, kLinked + 0x100000, kNoLineTable, 0, kLinked};
  static const auto table = TableBuilder().File("own.cc").LineAndPosition(3, 0x11).End();
  SetLineTable(module, table.data());
  RegisterModule(&module);
  SourcePosition position;
  ASSERT_TRUE(FindSourceLine(kLinked + 0x10, &position));
  EXPECT_EQ(position.line, 2);
  EXPECT_EQ(ReportedCodeAddress(kLinked + 0x10), kLinked + 0x10);
  EXPECT_FALSE(FindSourceLine(0x10, &position));  // below the program: no line
}

TEST_F(FindSourceLineTest, ModuleWithoutLineTableFindsNothing) {
  static ModuleRecord bare{0, 0, 0x1000, 0x2000, kNoLineTable, 0};
  RegisterModule(&bare);
  SourcePosition position;
  EXPECT_FALSE(FindSourceLine(0x1010, &position));
}

}  // namespace
}  // namespace qort
