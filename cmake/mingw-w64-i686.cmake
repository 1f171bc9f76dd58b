# Cross build for 32-bit Windows with Debian's MinGW-w64, the tests run under 32-bit wine
# (wine32, of Debian's i386 architecture) in a prefix of 32-bit Windows, which has no 64-bit
# side at all.
set(CMAKE_SYSTEM_PROCESSOR i686)
set(QORT_MINGW_TRIPLE i686-w64-mingw32)
set(QORT_WINE_LOADER wine)
set(QORT_WINEARCH win32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)
