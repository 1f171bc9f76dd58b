# Cross build for 64-bit little-endian MIPS Linux (mips64el, the n64 ABI) with Debian's
# g++-mips64el-linux-gnuabi64; the programs run under qemu-mips64el-static.
set(CMAKE_SYSTEM_PROCESSOR mips64)
set(QORT_CROSS_TRIPLE mips64el-linux-gnuabi64)
set(QORT_CROSS_EMULATOR qemu-mips64el-static)
set(QORT_DEBIAN_ARCHITECTURE mips64el)
include(${CMAKE_CURRENT_LIST_DIR}/linux_cross.cmake)
