#include "lifecycle/module_registry.h"

namespace qort {
namespace {

constexpr std::size_t kRegistryCapacity = 4;

const ModuleRecord* registeredModules[kRegistryCapacity];

}  // namespace

std::size_t RegisteredModuleCount = 0;

void SetLineTable(ModuleRecord& module, const std::uint8_t* table) {
  if (table == nullptr) {
    module.lineTableOffset = kNoLineTable;
    return;
  }
  // Example: a field at 0x5020 and a table at 0x5100 store 0xE0.
  module.lineTableOffset = reinterpret_cast<std::intptr_t>(table) -
                           reinterpret_cast<std::intptr_t>(&module.lineTableOffset);
}

const std::uint8_t* LineTableOf(const ModuleRecord& module) {
  if (module.lineTableOffset == kNoLineTable) return nullptr;
  return reinterpret_cast<const std::uint8_t*>(
      reinterpret_cast<std::intptr_t>(&module.lineTableOffset) + module.lineTableOffset);
}

void RegisterModule(const ModuleRecord* module) {
  if (RegisteredModuleCount < kRegistryCapacity)
    registeredModules[RegisteredModuleCount++] = module;
}

const ModuleRecord* FindModule(std::uintptr_t address) {
  const ModuleRecord* found = nullptr;
  for (std::size_t i = 0; i < RegisteredModuleCount; ++i) {
    const ModuleRecord* module = registeredModules[i];
    if (module->codeBase <= address && (found == nullptr || module->codeBase > found->codeBase)) {
      found = module;
    }
  }
  return found;
}

std::uintptr_t ReportedCodeAddress(std::uintptr_t address) {
  const ModuleRecord* module = FindModule(address);
  return module == nullptr ? address : address - module->codeBase + module->linkedBase;
}

}  // namespace qort
