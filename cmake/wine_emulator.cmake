# Programs built for Windows run under wine through scripts/wine-run.sh, configured into the
# build tree with the build's own wine prefix. CTest runs the tests through it, and so does
# test discovery, which does not see a test's ENVIRONMENT property.
set(QORT_WINEPREFIX "${CMAKE_BINARY_DIR}/wineprefix")
set(QORT_WINE_HOME "${CMAKE_BINARY_DIR}/winehome")
file(MAKE_DIRECTORY "${QORT_WINE_HOME}")
configure_file(${PROJECT_SOURCE_DIR}/scripts/wine-run.sh.in ${CMAKE_BINARY_DIR}/wine-run.sh @ONLY
               FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                                WORLD_READ WORLD_EXECUTE)
set(CMAKE_CROSSCOMPILING_EMULATOR "${CMAKE_BINARY_DIR}/wine-run.sh")

# The prefix is made by the build, completely, before any test or test discovery runs wine.
set(QORT_WINEPREFIX_READY "${CMAKE_BINARY_DIR}/wineprefix.ready")
add_custom_command(OUTPUT ${QORT_WINEPREFIX_READY}
                   COMMAND ${CMAKE_BINARY_DIR}/wine-run.sh --prepare ${QORT_WINEPREFIX_READY}
                   COMMENT "Making the wine prefix")
add_custom_target(qort_wine_prefix ALL DEPENDS ${QORT_WINEPREFIX_READY})
