// The program's module record and the room for its line table. The build writes the table
// into this room after linking (scripts/line_table.py), so the code never moves; a build without
// the tools for it leaves the room as it is here: an empty table.
#include <array>
#include <cstddef>

#include "lifecycle/line_table.h"
#include "lifecycle/startup.h"
#include "platform/load_base.h"

namespace qort {
namespace {

// Must match the room that scripts/line_table.py expects: it fills the whole section.
constexpr std::size_t kProgramLineTableCapacity = 64 * 1024;

constexpr std::array<std::uint8_t, kProgramLineTableCapacity> EmptyLineTable() {
  std::array<std::uint8_t, kProgramLineTableCapacity> table{};
  for (std::uint8_t& byte : table) byte = kLineTableEnd;
  return table;
}

// Read only when a report is made: the pages are mapped but never touched at start-up.
[[gnu::section(".qort_line_table"),
  gnu::used]] const std::array<std::uint8_t, kProgramLineTableCapacity>
    programLineTable = EmptyLineTable();

ModuleRecord programModule;

}  // namespace

const ModuleRecord& ProgramModule() {
  programModule.threadVariablesStart = 0;  // the language's thread variables: see StartRuntime
  programModule.threadVariablesEnd = 0;
  programModule.codeBase = ProgramLoadBias();
  programModule.codeEnd = ProgramCodeEnd();
  programModule.linkedBase = ProgramLinkedBase();
  programModule.linePositionBase = ProgramLowestLinkedAddress();
  SetLineTable(programModule, programLineTable.data());
  return programModule;
}

}  // namespace qort
