# Cross build for 64-bit RISC-V Linux (riscv64) with Debian's g++-riscv64-linux-gnu; the
# programs run under qemu-riscv64-static.
set(CMAKE_SYSTEM_PROCESSOR riscv64)
set(QORT_CROSS_TRIPLE riscv64-linux-gnu)
set(QORT_CROSS_EMULATOR qemu-riscv64-static)
set(QORT_DEBIAN_ARCHITECTURE riscv64)
include(${CMAKE_CURRENT_LIST_DIR}/linux_cross.cmake)
