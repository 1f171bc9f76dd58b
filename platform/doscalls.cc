/*
 * Holds the one pointer behind every Dos call; InstallControlProgram must run before the first of
 * them.
 */
#include "platform/doscalls.h"

namespace qort {
namespace {

ControlProgram* installedControlProgram = nullptr;

}  // namespace

void InstallControlProgram(ControlProgram* controlProgram) {
  installedControlProgram = controlProgram;
}

ControlProgram& InstalledControlProgram() {
  return *installedControlProgram;
}

}  // namespace qort
