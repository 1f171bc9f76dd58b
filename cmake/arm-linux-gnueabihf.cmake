# Cross build for 32-bit ARM Linux with the hard-float ABI (armhf, ARMv7) with Debian's
# g++-arm-linux-gnueabihf; the programs run under qemu-arm-static.
set(CMAKE_SYSTEM_PROCESSOR arm)
set(QORT_CROSS_TRIPLE arm-linux-gnueabihf)
set(QORT_CROSS_EMULATOR qemu-arm-static)
set(QORT_DEBIAN_ARCHITECTURE armhf)
include(${CMAKE_CURRENT_LIST_DIR}/linux_cross.cmake)
