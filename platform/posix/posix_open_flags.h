// Maps the DosOpen open flags and open mode onto the flags of open(2).
#ifndef QORT_PLATFORM_POSIX_POSIX_OPEN_FLAGS_H_
#define QORT_PLATFORM_POSIX_POSIX_OPEN_FLAGS_H_

#include <cstdint>

namespace qort {

// The open(2) flags for an open-flags word and open mode (ReadOpenRequest); the sharing
// bits have no POSIX meaning and are not looked at. Every open is close-on-exec and never becomes
// the controlling terminal; an open that can write does not block, so a FIFO without a reader
// cannot hang the caller. Returns -1 where ReadOpenRequest finds no meaning.
int PosixOpenFlags(std::uint32_t openFlags, std::uint32_t openMode);

}  // namespace qort

#endif  // QORT_PLATFORM_POSIX_POSIX_OPEN_FLAGS_H_
