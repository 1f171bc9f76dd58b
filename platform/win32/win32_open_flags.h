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

// The CreateFileW arguments for an OS/2 open-flags word and open mode: bits 0-3 of the flags
// say what to do with an existing file (0 fail, 1 open, 2 replace), bits 4-7 with a missing
// one (0 fail, 1 create); bits 0-2 of the mode give the access (0 read, 1 write, 2 both),
// bits 4-6 what others may do meanwhile (1 nothing, 2 read, 3 write, 4 both; deleting is
// allowed along with writing). False for a combination that has no meaning (fail in both
// cases, or an unknown access or sharing).
bool Win32OpenFlags(std::uint32_t openFlags, std::uint32_t openMode, Win32OpenArguments* result);

}  // namespace qort

#endif  // QORT_PLATFORM_WIN32_WIN32_OPEN_FLAGS_H_
