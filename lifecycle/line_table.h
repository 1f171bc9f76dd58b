// Source lines: the table in which the build records, for a module's code, where each source
// line begins, and the lookup that turns a code address into a file name and a line number.
//
// The table is a stream of records, each beginning with a byte:
//   0x3C  end of the table
//   0x3F  file name: a length byte, then that many bytes, each combined by exclusive or with
//         kLineTableNameMask; it becomes the current file
//   0x3E  line advance: 16-bit advance (little-endian) added to the line counter
//   0x3D  line and position advance: 16-bit line advance, then 32-bit position advance
//   other packed: the top 2 bits advance the line, the low 6 bits the position
// Both counters start at -1; after a record that advances the position, the source line of
// the line counter begins at that position (bytes from the module's code base).
#ifndef QORT_LIFECYCLE_LINE_TABLE_H_
#define QORT_LIFECYCLE_LINE_TABLE_H_

#include <cstdint>
#include <string_view>

namespace qort {

inline constexpr std::uint8_t kLineTableEnd = 0x3C;
inline constexpr std::uint8_t kLineTableLineAndPosition = 0x3D;
inline constexpr std::uint8_t kLineTableLineAdvance = 0x3E;
inline constexpr std::uint8_t kLineTableFileName = 0x3F;
// Shared with the build step that writes the program's table (scripts/line_table.py).
inline constexpr std::uint8_t kLineTableNameMask = 0xA7;
// A file's first position may lie this far beyond the address and still count as its line.
inline constexpr std::int32_t kNewFileSlack = 10;

struct SourcePosition {
  char fileName[256];  // NUL-terminated, at most 255 characters
  std::uint8_t fileNameLength;
  std::uint16_t line;

  std::string_view FileName() const { return {fileName, fileNameLength}; }
};

// Walks `table` for the position `offset` (bytes from the module's code base, compared as
// signed 32-bit numbers). Gives true and fills `position` when found.
bool WalkLineTable(const std::uint8_t* table, std::int32_t offset, SourcePosition* position);

// Looks `address` up in the line table of the registered module that holds it.
bool FindSourceLine(std::uintptr_t address, SourcePosition* position);

}  // namespace qort

#endif  // QORT_LIFECYCLE_LINE_TABLE_H_
