# Cross build for 64-bit ARM Linux (arm64) with Debian's g++-aarch64-linux-gnu; the programs
# run under qemu-aarch64-static.
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(QORT_CROSS_TRIPLE aarch64-linux-gnu)
set(QORT_CROSS_EMULATOR qemu-aarch64-static)
set(QORT_DEBIAN_ARCHITECTURE arm64)
include(${CMAKE_CURRENT_LIST_DIR}/linux_cross.cmake)
