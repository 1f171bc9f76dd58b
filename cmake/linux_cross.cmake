# What every cross build for another Linux processor shares, with Debian's cross compilers:
# the toolchain file sets QORT_CROSS_TRIPLE, CMAKE_SYSTEM_PROCESSOR, QORT_DEBIAN_ARCHITECTURE
# (Debian's name of the processor, for the package) and, for a processor that the machine
# cannot run, QORT_CROSS_EMULATOR (a qemu user-mode emulator) before it includes this file.
set(CMAKE_SYSTEM_NAME Linux)

set(CMAKE_C_COMPILER ${QORT_CROSS_TRIPLE}-gcc)
set(CMAKE_CXX_COMPILER ${QORT_CROSS_TRIPLE}-g++)
set(CMAKE_AR ${QORT_CROSS_TRIPLE}-ar CACHE FILEPATH "")
set(CMAKE_RANLIB ${QORT_CROSS_TRIPLE}-ranlib CACHE FILEPATH "")
set(CMAKE_STRIP ${QORT_CROSS_TRIPLE}-strip CACHE FILEPATH "")

set(CMAKE_FIND_ROOT_PATH /usr/${QORT_CROSS_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Every program static, the tests too: they run without any library of the target, so no
# target packages (and no loader for the emulator) are needed.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

# The emulator runs every program of the build: CTest's tests, test discovery, and the
# children the tests start (the emulator stands in their argv: without binfmt_misc, which
# is never registered here, the system cannot start a program of another processor).
if(QORT_CROSS_EMULATOR)
  find_program(QORT_CROSS_EMULATOR_PATH NAMES ${QORT_CROSS_EMULATOR} NO_CMAKE_FIND_ROOT_PATH
               REQUIRED)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${QORT_CROSS_EMULATOR_PATH})
endif()
