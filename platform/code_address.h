// An address in the program's code, such as a return address: where a failure is reported.
#ifndef QORT_PLATFORM_CODE_ADDRESS_H_
#define QORT_PLATFORM_CODE_ADDRESS_H_

#include <cstdint>

namespace qort {

using CodeAddress = std::uintptr_t;

}  // namespace qort

#endif  // QORT_PLATFORM_CODE_ADDRESS_H_
