# Cross build for 32-bit ARM Linux with the soft-float ABI (armel, ARMv5TE) with Debian's
# g++-arm-linux-gnueabi; the programs run under qemu-arm-static. CMake knows armel and armhf
# as one processor: the package takes its architecture from QORT_DEBIAN_ARCHITECTURE.
set(CMAKE_SYSTEM_PROCESSOR arm)
set(QORT_CROSS_TRIPLE arm-linux-gnueabi)
set(QORT_CROSS_EMULATOR qemu-arm-static)
set(QORT_DEBIAN_ARCHITECTURE armel)
include(${CMAKE_CURRENT_LIST_DIR}/linux_cross.cmake)
