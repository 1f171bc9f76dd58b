// Fuzzes FindSourceLine over arbitrary line tables and addresses, against a plain model of
// the walk kept here. The table lies in a heap block of exactly its size, so any read past
// its end record is caught. A table is any sequence of whole records closed by the end
// record: the format has no length of its own, and the build always writes it so.
//
// Input: 8 bytes code base of the module with the table, 8 bytes code base of a second
// module without one, 8 bytes address, then the records (a last record cut short by the
// end of the input is dropped).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "lifecycle/line_table.h"
#include "lifecycle/module_registry.h"
#include "tests/support/runtime_reset.h"

namespace {

constexpr std::size_t kHeaderSize = 24;
constexpr int kPackedLineShift = 6;
constexpr std::uint8_t kPackedPositionMask = 0x3F;

void Fail() {
  std::abort();
}

std::uint64_t Read64(const std::uint8_t* bytes) {
  std::uint64_t value = 0;
  for (int i = 7; i >= 0; --i) value = value << 8 | bytes[i];
  return value;
}

std::uint32_t ReadLittle(const std::vector<std::uint8_t>& table, std::size_t at, int bytes) {
  std::uint32_t value = 0;
  for (int i = bytes - 1; i >= 0; --i) value = value << 8 | table[at + i];
  return value;
}

// How many bytes the record starting with `record` takes, given the bytes after it.
std::size_t RecordSize(const std::uint8_t* at, std::size_t left) {
  switch (at[0]) {
    case qort::kLineTableFileName:
      return left < 2 ? SIZE_MAX : 2 + std::size_t{at[1]};
    case qort::kLineTableLineAdvance:
      return 3;
    case qort::kLineTableLineAndPosition:
      return 7;
    default:
      return 1;
  }
}

struct Found {
  bool found = false;
  std::string fileName;
  std::uint16_t line = 0;
};

// The walk as the rules state it.
Found ModelWalk(const std::vector<std::uint8_t>& table, std::int32_t offset) {
  Found result;
  std::uint32_t line = 0xFFFFFFFF, place = 0xFFFFFFFF, remembered = 0;
  bool newFile = false;
  std::size_t at = 0;
  for (;;) {
    if (at >= table.size()) Fail();  // the model itself stays inside the table
    const std::uint8_t record = table[at];
    if (record == qort::kLineTableEnd) return result;
    if (record == qort::kLineTableFileName) {
      const std::size_t length = table[at + 1];
      result.fileName.clear();
      for (std::size_t i = 0; i < length; ++i) {
        result.fileName += static_cast<char>(table[at + 2 + i] ^ qort::kLineTableNameMask);
      }
      newFile = true;
      at += 2 + length;
      continue;
    }
    if (record == qort::kLineTableLineAdvance) {
      line += ReadLittle(table, at + 1, 2);
      at += 3;
      continue;
    }
    if (record == qort::kLineTableLineAndPosition) {
      line += ReadLittle(table, at + 1, 2);
      place += ReadLittle(table, at + 3, 4);
      at += 7;
    } else {
      line += record >> kPackedLineShift;
      place += record & kPackedPositionMask;
      at += 1;
    }
    const std::int32_t here = static_cast<std::int32_t>(place);
    if (here < offset) {
      remembered = line;
      newFile = false;
      continue;
    }
    if (here == offset) remembered = line;
    if (here == offset || std::int64_t{here} - offset <= qort::kNewFileSlack || !newFile) {
      result.found = true;
      result.line = static_cast<std::uint16_t>(remembered);
    }
    return result;
  }
}

// Every module's code is as large as an offset that compares as a signed 32-bit number can
// reach, or up to the end of the address space.
std::uintptr_t CodeEnd(std::uintptr_t base) {
  constexpr std::uintptr_t kCodeSize = 0x80000000;
  return base > UINTPTR_MAX - kCodeSize ? UINTPTR_MAX : base + kCodeSize;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < kHeaderSize) return 0;
  // Whole records only, then the end record.
  std::vector<std::uint8_t> records;
  for (std::size_t at = kHeaderSize; at < size;) {
    const std::size_t length = RecordSize(data + at, size - at);
    if (length > size - at) break;
    records.insert(records.end(), data + at, data + at + length);
    at += length;
  }
  records.push_back(qort::kLineTableEnd);
  auto* table = static_cast<std::uint8_t*>(std::malloc(records.size()));
  std::memcpy(table, records.data(), records.size());

  static qort::ModuleRecord withTable, withoutTable;
  const auto tableBase = static_cast<std::uintptr_t>(Read64(data));
  const auto bareBase = static_cast<std::uintptr_t>(Read64(data + 8));
  withTable = qort::ModuleRecord{0, 0, tableBase, CodeEnd(tableBase), 0, 0};
  withoutTable = qort::ModuleRecord{0, 0, bareBase, CodeEnd(bareBase), 0, 0};
  qort::SetLineTable(withTable, table);
  qort::SetLineTable(withoutTable, nullptr);
  qort::ResetRuntimeForTests();
  qort::RegisterModule(&withTable);
  qort::RegisterModule(&withoutTable);
  const auto address = static_cast<std::uintptr_t>(Read64(data + 16));

  // The module is the one with the highest code base not above the address.
  Found expected;
  const bool inTableModule =
      withTable.codeBase <= address && address < withTable.codeEnd &&
      (withoutTable.codeBase > address || withoutTable.codeBase <= withTable.codeBase);
  if (inTableModule) {
    expected = ModelWalk(records, static_cast<std::int32_t>(address - withTable.codeBase));
  }

  qort::SourcePosition position;
  std::memset(&position, 0xEE, sizeof position);
  const bool found = qort::FindSourceLine(address, &position);
  if (found != expected.found) Fail();
  if (found) {
    if (position.fileNameLength != expected.fileName.size()) Fail();
    if (position.FileName() != expected.fileName) Fail();
    if (position.fileName[position.fileNameLength] != '\0') Fail();
    if (position.line != expected.line) Fail();
  }
  qort::ResetRuntimeForTests();
  std::free(table);
  return 0;
}
