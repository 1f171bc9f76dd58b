// Maps the DosOpen open flags and open mode onto the flags of open(2).
#ifndef QORT_PLATFORM_POSIX_POSIX_OPEN_FLAGS_H_
#define QORT_PLATFORM_POSIX_POSIX_OPEN_FLAGS_H_

#include <cstdint>

namespace qort {

// The open(2) flags for an OS/2 open-flags word and open mode: bits 0-3 of the flags say
// what to do with an existing file (0 fail, 1 open, 2 replace), bits 4-7 with a missing one
// (0 fail, 1 create); bits 0-2 of the mode give the access (0 read, 1 write, 2 both).
// Every open is close-on-exec and never becomes the controlling terminal; an open that can
// write does not block, so a FIFO without a reader cannot hang the caller. Returns -1 for a
// combination that has no meaning (fail in both cases, or an unknown access).
int PosixOpenFlags(std::uint32_t openFlags, std::uint32_t openMode);

}  // namespace qort

#endif  // QORT_PLATFORM_POSIX_POSIX_OPEN_FLAGS_H_
