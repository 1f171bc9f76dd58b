// Maps the DosOpen open flags and open mode onto the arguments of CreateFileW.
#ifndef QORT_PLATFORM_WIN32_WIN32_OPEN_FLAGS_H_
#define QORT_PLATFORM_WIN32_WIN32_OPEN_FLAGS_H_

#include <cstdint>

#include "platform/doscalls.h"

namespace qort {

struct Win32OpenArguments {
  std::uint32_t desiredAccess;  // GENERIC_READ and/or GENERIC_WRITE
  std::uint32_t shareMode;      // FILE_SHARE_*
  std::uint32_t disposition;    // CREATE_NEW, CREATE_ALWAYS, OPEN_EXISTING, ...
  // FILE_ATTRIBUTE_* | FILE_FLAG_*: a create follows no reparse point at the name.
  std::uint32_t flagsAndAttributes;
};

// The CreateFileW arguments for an open-flags word and open mode (ReadOpenRequest); deleting
// is allowed along with writing. False where ReadOpenRequest finds no meaning, and for an
// unknown sharing.
bool Win32OpenFlags(std::uint32_t openFlags, std::uint32_t openMode, Win32OpenArguments* result);

}  // namespace qort

#endif  // QORT_PLATFORM_WIN32_WIN32_OPEN_FLAGS_H_
