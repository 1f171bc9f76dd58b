# Cross build for 64-bit Windows with Debian's MinGW-w64, the tests run under wine64.
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(QORT_MINGW_TRIPLE x86_64-w64-mingw32)
set(QORT_WINE_LOADER wine64)
set(QORT_WINEARCH win64)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)
