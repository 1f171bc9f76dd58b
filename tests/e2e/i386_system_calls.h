// The numbers of the delete's system calls as a 32-bit x86 program makes them on an x86-64
// kernel, which /proc shows for it. Defined in a file of their own: their names there are the
// machine's own system calls' names, which cannot stand beside them in one file.
#ifndef QORT_TESTS_E2E_I386_SYSTEM_CALLS_H_
#define QORT_TESTS_E2E_I386_SYSTEM_CALLS_H_

namespace qort::e2e {

extern const long kI386UnlinkCall;
extern const long kI386UnlinkAtCall;

}  // namespace qort::e2e

#endif  // QORT_TESTS_E2E_I386_SYSTEM_CALLS_H_
