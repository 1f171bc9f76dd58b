# Cross build for 32-bit little-endian MIPS Linux (mipsel) with Debian's g++-mipsel-linux-gnu;
# the programs run under qemu-mipsel-static.
set(CMAKE_SYSTEM_PROCESSOR mips)
set(QORT_CROSS_TRIPLE mipsel-linux-gnu)
set(QORT_CROSS_EMULATOR qemu-mipsel-static)
set(QORT_DEBIAN_ARCHITECTURE mipsel)
include(${CMAKE_CURRENT_LIST_DIR}/linux_cross.cmake)
