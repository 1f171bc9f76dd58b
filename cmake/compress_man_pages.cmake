# Run by CPack in the staging tree before it packs: gzip -9n every manual page and the
# changelog, as Debian's policy wants them (no name or time stamp inside, so the package is
# reproducible).
# The staging tree holds the package's components below a directory of their own.
file(GLOB_RECURSE pages "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*")
list(FILTER pages INCLUDE REGEX "/share/man/man[^/]+/[^/]+\\.[0-9]$|/share/doc/[^/]+/changelog$")
foreach(page IN LISTS pages)
  execute_process(COMMAND gzip -9nf ${page} RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "gzip ${page} failed")
  endif()
endforeach()
