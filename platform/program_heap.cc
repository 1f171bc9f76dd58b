/*
 * Defines the process-wide failure slot, null until a function is assigned.
 */
#include "platform/program_heap.h"

namespace qort {

InvalidReleaseFunction InvalidRelease = nullptr;

}  // namespace qort
