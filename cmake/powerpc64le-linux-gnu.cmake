# Cross build for 64-bit little-endian POWER Linux (ppc64el) with Debian's
# g++-powerpc64le-linux-gnu; the programs run under qemu-ppc64le-static.
set(CMAKE_SYSTEM_PROCESSOR ppc64le)
set(QORT_CROSS_TRIPLE powerpc64le-linux-gnu)
set(QORT_CROSS_EMULATOR qemu-ppc64le-static)
set(QORT_DEBIAN_ARCHITECTURE ppc64el)
include(${CMAKE_CURRENT_LIST_DIR}/linux_cross.cmake)
