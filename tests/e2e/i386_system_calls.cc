/*
 * Supplies the i386 numbers that InCall seeks in a process's /proc syscall entry.
 */
#include "tests/e2e/i386_system_calls.h"

#include <asm/unistd_32.h>

namespace qort::e2e {

std::vector<long> I386LookCalls() {
  return {__NR_lstat64, __NR_stat64, __NR_fstatat64, __NR_statx};
}
std::vector<long> I386DeleteCalls() {
  return {__NR_unlink, __NR_unlinkat};
}
// Opens without O_CREAT match too: only numbers are compared.
std::vector<long> I386CreateCalls() {
  return {__NR_open, __NR_openat};
}

}  // namespace qort::e2e
