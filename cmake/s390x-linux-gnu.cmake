# Cross build for IBM Z Linux (s390x, big-endian) with Debian's g++-s390x-linux-gnu; the
# programs run under qemu-s390x-static.
set(CMAKE_SYSTEM_PROCESSOR s390x)
set(QORT_CROSS_TRIPLE s390x-linux-gnu)
set(QORT_CROSS_EMULATOR qemu-s390x-static)
set(QORT_DEBIAN_ARCHITECTURE s390x)
include(${CMAKE_CURRENT_LIST_DIR}/linux_cross.cmake)
