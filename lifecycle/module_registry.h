// The process's module registry: per registered module, its thread-variable area, the base of
// its code and its line table. This program registers only itself.
#ifndef QORT_LIFECYCLE_MODULE_REGISTRY_H_
#define QORT_LIFECYCLE_MODULE_REGISTRY_H_

#include <cstddef>
#include <cstdint>

namespace qort {

// What lineTableOffset holds for a module without a line table.
inline constexpr std::intptr_t kNoLineTable = -1;

// The record that the build produces for a module. It is registered in place: the line
// table's location counts from the lineTableOffset field itself, so the record must not be
// copied once that field is set.
struct ModuleRecord {
  std::uintptr_t threadVariablesStart;
  std::uintptr_t threadVariablesEnd;
  std::uintptr_t codeBase;  // reports show code addresses relative to this
  std::uintptr_t codeEnd;   // the first address past the module's code
  std::intptr_t lineTableOffset;
  // The address that codeBase has in the module's file as linked: reports show code addresses
  // as linked ones, which is what `addr2line -e <program>` takes wherever the system loaded it.
  std::uintptr_t linkedBase;
  // The line table's positions count from codeBase plus this: the module's lowest linked
  // address, so that a module linked high keeps its positions within 32 bits.
  std::uintptr_t linePositionBase = 0;
};

// Points `module`'s lineTableOffset at `table` (null: no table).
void SetLineTable(ModuleRecord& module, const std::uint8_t* table);
// The module's line table, or null.
const std::uint8_t* LineTableOf(const ModuleRecord& module);

// Registers `module` (it must outlive the registry's use). The registry holds a few modules;
// a module past its room is not registered.
void RegisterModule(const ModuleRecord* module);
// The registered module with the highest code base that is not above `address`, or null.
const ModuleRecord* FindModule(std::uintptr_t address);
// How many modules are registered, the first entries of the registry's room.
extern std::size_t RegisteredModuleCount;

// A code address as the reports show it: its offset from the base of the module that holds it,
// put at the module's linked base, which for the program is what `addr2line -e <program>`
// takes. An address that no module holds is shown as it is.
std::uintptr_t ReportedCodeAddress(std::uintptr_t address);

}  // namespace qort

#endif  // QORT_LIFECYCLE_MODULE_REGISTRY_H_
