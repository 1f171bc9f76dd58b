#include "lifecycle/line_table.h"

#include "lifecycle/module_registry.h"

namespace qort {
namespace {

constexpr int kPackedLineShift = 6;
constexpr std::uint8_t kPackedPositionMask = 0x3F;

std::uint16_t Read16(const std::uint8_t* bytes) {
  return static_cast<std::uint16_t>(bytes[0] | (bytes[1] << 8));
}

std::uint32_t Read32(const std::uint8_t* bytes) {
  return static_cast<std::uint32_t>(bytes[0]) | (static_cast<std::uint32_t>(bytes[1]) << 8) |
         (static_cast<std::uint32_t>(bytes[2]) << 16) |
         (static_cast<std::uint32_t>(bytes[3]) << 24);
}

}  // namespace

bool WalkLineTable(const std::uint8_t* table, std::int32_t offset, SourcePosition* position) {
  // The counters wrap as 32-bit numbers; positions compare as signed ones.
  std::uint32_t line = 0xFFFFFFFF;
  std::uint32_t place = 0xFFFFFFFF;
  // Line of the last position below the offset; it stays 0 until one is passed.
  std::uint32_t rememberedLine = 0;
  bool newFile = false;
  position->fileNameLength = 0;
  position->fileName[0] = '\0';
  const std::uint8_t* next = table;
  for (;;) {
    const std::uint8_t record = *next++;
    switch (record) {
      case kLineTableEnd:
        return false;
      case kLineTableFileName: {
        const std::uint8_t length = *next++;
        for (std::uint8_t i = 0; i < length; ++i) {
          position->fileName[i] = static_cast<char>(next[i] ^ kLineTableNameMask);
        }
        position->fileName[length] = '\0';
        position->fileNameLength = length;
        next += length;
        newFile = true;
        continue;
      }
      case kLineTableLineAdvance:
        line += Read16(next);
        next += 2;
        continue;
      case kLineTableLineAndPosition:
        line += Read16(next);
        place += Read32(next + 2);
        next += 6;
        break;
      default:
        line += record >> kPackedLineShift;
        place += record & kPackedPositionMask;
        break;
    }
    const std::int32_t here = static_cast<std::int32_t>(place);
    if (here < offset) {
      rememberedLine = line;
      newFile = false;
      continue;
    }
    // Past the offset, the remembered line is the answer unless a new file's first position is
    // over 10 bytes away. The 64-bit subtraction cannot overflow.
    if (here == offset) {
      rememberedLine = line;
    } else if (static_cast<std::int64_t>(here) - offset > kNewFileSlack && newFile) {
      return false;
    }
    position->line = static_cast<std::uint16_t>(rememberedLine);
    return true;
  }
}

bool FindSourceLine(std::uintptr_t address, SourcePosition* position) {
  const ModuleRecord* module = FindModule(address);
  if (module == nullptr) return false;
  const std::uint8_t* table = LineTableOf(*module);
  if (table == nullptr) return false;
  // Only the module's own code has lines: an address beyond it (another library, the
  // system's own code) would otherwise alias, its offset cut to 32 bits, onto some line.
  if (address >= module->codeEnd) return false;
  const std::uintptr_t start = module->codeBase + module->linePositionBase;
  if (address < start) return false;
  return WalkLineTable(table, static_cast<std::int32_t>(address - start), position);
}

}  // namespace qort
