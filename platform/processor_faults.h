// Processor faults (a bad memory access, a division by zero, an illegal instruction, a stack
// that cannot grow) as system exceptions on the thread's chain of exception handlers.
#ifndef QORT_PLATFORM_PROCESSOR_FAULTS_H_
#define QORT_PLATFORM_PROCESSOR_FAULTS_H_

namespace qort {

// From here on every processor fault of the program reaches its exception handlers, with
// room left to report it even when the fault is a stack overflow. Installed once.
void InstallProcessorFaultHandlers();

}  // namespace qort

#endif  // QORT_PLATFORM_PROCESSOR_FAULTS_H_
