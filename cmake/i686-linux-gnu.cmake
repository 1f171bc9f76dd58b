# Cross build for 32-bit x86 Linux (i386) with Debian's g++-i686-linux-gnu. The static
# programs run natively on an x86-64 kernel: no emulator.
set(CMAKE_SYSTEM_PROCESSOR i686)
set(QORT_CROSS_TRIPLE i686-linux-gnu)
set(QORT_DEBIAN_ARCHITECTURE i386)
include(${CMAKE_CURRENT_LIST_DIR}/linux_cross.cmake)
