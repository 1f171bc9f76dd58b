# What the cross builds for Windows share, included by their toolchain files once they have
# set QORT_MINGW_TRIPLE (the compiler's), QORT_WINE_LOADER (the wine that runs the build's
# programs) and QORT_WINEARCH (the kind of prefix it makes: win64, or win32 for a system that
# knows only 32-bit programs).
set(CMAKE_SYSTEM_NAME Windows)

# The posix-threads compilers: the win32-threads ones lack std::condition_variable, which
# GoogleTest needs.
set(CMAKE_C_COMPILER ${QORT_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${QORT_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${QORT_MINGW_TRIPLE}-windres)
set(CMAKE_AR ${QORT_MINGW_TRIPLE}-ar CACHE FILEPATH "")
set(CMAKE_RANLIB ${QORT_MINGW_TRIPLE}-ranlib CACHE FILEPATH "")

set(CMAKE_FIND_ROOT_PATH /usr/${QORT_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# libgcc, libstdc++ and winpthreads linked in: every program imports system DLLs only.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

# Debian keeps wine's loaders and its server out of PATH unless the `wine` package is
# installed as well.
find_program(WINE_EXECUTABLE NAMES ${QORT_WINE_LOADER} PATHS /usr/lib/wine /usr/bin
             NO_CMAKE_FIND_ROOT_PATH REQUIRED)
find_program(WINESERVER_EXECUTABLE NAMES wineserver PATHS /usr/lib/wine /usr/bin
             NO_CMAKE_FIND_ROOT_PATH REQUIRED)
