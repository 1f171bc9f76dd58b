// The numbers of a refresh's system calls on the flag's name as a 32-bit x86 program makes
// them on an x86-64 kernel, which /proc shows for it. Defined in a file of their own: their
// names there are the machine's own system calls' names, which cannot stand beside them in
// one file.
#ifndef QORT_TESTS_E2E_I386_SYSTEM_CALLS_H_
#define QORT_TESTS_E2E_I386_SYSTEM_CALLS_H_

#include <vector>

namespace qort::e2e {

std::vector<long> I386LookCalls();    // the stat family
std::vector<long> I386DeleteCalls();  // unlink, unlinkat
std::vector<long> I386CreateCalls();  // open, openat

}  // namespace qort::e2e

#endif  // QORT_TESTS_E2E_I386_SYSTEM_CALLS_H_
