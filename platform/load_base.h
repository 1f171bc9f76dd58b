// Where the running program lies in memory compared with its linked addresses.
#ifndef QORT_PLATFORM_LOAD_BASE_H_
#define QORT_PLATFORM_LOAD_BASE_H_

#include <cstdint>

namespace qort {

// What the system added to every address of the program when it loaded it: 0 for a program
// linked at a fixed address, the load address for a position-independent one. A code address
// minus this is what `addr2line -e <program>` takes.
std::uintptr_t ProgramLoadBias();

// The first address past the program's own code, as loaded.
std::uintptr_t ProgramCodeEnd();

}  // namespace qort

#endif  // QORT_PLATFORM_LOAD_BASE_H_
