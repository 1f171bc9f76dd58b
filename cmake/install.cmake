# Installation and the Debian package.
#
#   cmake --install BUILD [--prefix DIR]    bin/qort, share/man/man1/qort.1, the licence as
#     [--strip]                             share/doc/qort/copyright and the changelog
#   cpack --config BUILD/CPackConfig.cmake  qort_<version>_<arch>.deb
#
# A Windows build installs qort.exe, README.txt (written for Windows users) and LICENSE.txt
# side by side, both texts with CR LF line ends as Windows' own, and packs them as
# qort-<version>-win64.zip, or qort-<version>-win32.zip for 32-bit Windows.
if(WIN32)
  # The ZIP's name says which Windows it is for, and so does its README.txt.
  if(CMAKE_SIZEOF_VOID_P EQUAL 8)
    set(CPACK_SYSTEM_NAME win64)
    set(QORT_WINDOWS_KIND "This qort.exe is the 64-bit one: it needs 64-bit Windows (x64).")
  else()
    set(CPACK_SYSTEM_NAME win32)
    set(QORT_WINDOWS_KIND "This qort.exe is the 32-bit one: it runs on 32-bit and 64-bit Windows.")
  endif()
  configure_file(${PROJECT_SOURCE_DIR}/doc/windows_readme.txt ${CMAKE_BINARY_DIR}/README.txt
                 @ONLY NEWLINE_STYLE CRLF)
  configure_file(${PROJECT_SOURCE_DIR}/LICENSE ${CMAKE_BINARY_DIR}/LICENSE.txt @ONLY
                 NEWLINE_STYLE CRLF)
  install(TARGETS qort RUNTIME DESTINATION .)
  install(FILES ${CMAKE_BINARY_DIR}/README.txt ${CMAKE_BINARY_DIR}/LICENSE.txt DESTINATION .)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_NAME qort)
  # Set here, so that no subproject's version takes its place.
  set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
  set(CPACK_STRIP_FILES ON)
  include(CPack)
  if(QORT_TESTS)
    add_test(NAME WindowsPackageHoldsAWorkingQortExe
             COMMAND sh ${CMAKE_CURRENT_LIST_DIR}/check_windows_package.sh
                     ${CMAKE_BINARY_DIR}/CPackConfig.cmake ${PROJECT_VERSION} ${CPACK_SYSTEM_NAME}
                     ${PROJECT_SOURCE_DIR}/LICENSE ${CMAKE_OBJDUMP} ${CMAKE_CROSSCOMPILING_EMULATOR})
  endif()
  return()
endif()

include(GNUInstallDirs)

install(TARGETS qort RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${PROJECT_SOURCE_DIR}/doc/qort.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
# Debian wants the licence of a package as /usr/share/doc/PACKAGE/copyright, and its
# changelog beside it.
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR}
        RENAME copyright)
configure_file(${CMAKE_CURRENT_LIST_DIR}/changelog.in ${CMAKE_BINARY_DIR}/changelog @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/changelog DESTINATION ${CMAKE_INSTALL_DOCDIR})

# What only the package installs: lintian's override for the static program, which
# lintian alone reads. A plain `cmake --install` leaves it out.
if(QORT_STATIC)
  install(FILES ${CMAKE_CURRENT_LIST_DIR}/lintian_overrides
          DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/lintian/overrides RENAME qort
          COMPONENT debian_package EXCLUDE_FROM_ALL)
endif()

set(QORT_MAINTAINER "QORT maintainers <maintainers@qort.invalid>"
    CACHE STRING "The Maintainer field of the Debian package: a name and a mail address")
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME qort)
set(CPACK_PACKAGE_VENDOR "QORT maintainers")
set(CPACK_PACKAGE_CONTACT "${QORT_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${QORT_MAINTAINER}")
# One package of the default component and the package's own.
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
set(CPACK_COMPONENTS_ALL Unspecified debian_package)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "create or refresh a semaphore file")
# Lines of at most 80 characters, as Debian's tools want them.
set(CPACK_PACKAGE_DESCRIPTION
    "QORT deletes a file if it exists and creates it anew, empty, so that it
carries a fresh timestamp: the flag by which a mailer, a tosser or any other
watcher is told to act. A successful run writes nothing. Failures, the usage
reminder and the help page go where standard error goes: in colour on a
terminal, as plain text to a file, a pipe or a log.")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# qort_<version>_<arch>.deb: no Debian revision is set, so none is added to the name.
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# A cross build's package is for the processor it was built for, by Debian's name for it
# (CPack would take the building machine's), which the toolchain file sets: CMake's name of
# the processor cannot tell it (armel and armhf are both "arm").
if(CMAKE_CROSSCOMPILING)
  if(NOT QORT_DEBIAN_ARCHITECTURE)
    message(FATAL_ERROR "the toolchain file sets no QORT_DEBIAN_ARCHITECTURE")
  endif()
  set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${QORT_DEBIAN_ARCHITECTURE})
else()
  set(QORT_DEBIAN_ARCHITECTURE "")
endif()
# A static build needs no library; a shared one gets its Depends from dpkg-shlibdeps.
find_program(QORT_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(QORT_DPKG_SHLIBDEPS AND NOT QORT_STATIC)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
endif()
set(CPACK_STRIP_FILES ON)
# Debian ships manual pages and changelogs compressed.
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/compress_man_pages.cmake)
include(CPack)

if(QORT_TESTS)
  find_program(QORT_MAN man)
  find_program(QORT_GROFF groff)
  if(QORT_MAN OR QORT_GROFF)
    add_test(NAME ManPageRendersWithoutWarnings
             COMMAND ${CMAKE_COMMAND} -DMAN=${QORT_MAN} -DGROFF=${QORT_GROFF}
                     -DPAGE=${PROJECT_SOURCE_DIR}/doc/qort.1
                     -P ${CMAKE_CURRENT_LIST_DIR}/check_man_page.cmake)
  endif()
  find_program(QORT_DPKG_DEB dpkg-deb)
  if(QORT_DPKG_DEB)
    # The packaged program runs through the build's emulator, if it has one.
    add_test(NAME DebianPackageInstallsAWorkingQort
             COMMAND sh ${CMAKE_CURRENT_LIST_DIR}/check_debian_package.sh
                     ${CMAKE_BINARY_DIR}/CPackConfig.cmake ${PROJECT_VERSION}
                     ${PROJECT_SOURCE_DIR}/LICENSE "${QORT_DEBIAN_ARCHITECTURE}"
                     "${CMAKE_CROSSCOMPILING_EMULATOR}")
    set_tests_properties(DebianPackageInstallsAWorkingQort PROPERTIES
                         ENVIRONMENT "QORT_MAINTAINER=${QORT_MAINTAINER}")
  endif()
endif()
