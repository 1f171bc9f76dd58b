// Where the running program lies in memory compared with its linked addresses.
#ifndef QORT_PLATFORM_LOAD_BASE_H_
#define QORT_PLATFORM_LOAD_BASE_H_

#include <cstdint>

namespace qort {

// Where the positions of the program's code count from, for the line table and the reports.
// Mostly it is what the system added to every address of the program when it loaded it: 0 for
// a program linked at a fixed address, the load address for a position-independent one. A
// code address minus this is then what `addr2line -e <program>` takes. For an image whose
// positions count from its base wherever it is loaded, it is that base.
std::uintptr_t ProgramLoadBias();

// Where ProgramLoadBias() stands in the program's file as linked, so that a code address minus
// the bias plus this is the one `addr2line -e <program>` takes: 0 where the bias is the
// difference itself, the image's preferred base where the positions count from the image's
// base.
std::uintptr_t ProgramLinkedBase();
// The program's lowest linked address (its first loaded segment's; 0 for an image whose
// positions count from its base): the line table's positions count from here, plus the load
// bias, so that a program linked high (mips64el at 0x120000000) needs no 64-bit positions.
std::uintptr_t ProgramLowestLinkedAddress();

// The first address past the program's own code, as loaded.
std::uintptr_t ProgramCodeEnd();

}  // namespace qort

#endif  // QORT_PLATFORM_LOAD_BASE_H_
