# Renders the manual page PAGE as man(1) would on an 80-column terminal and fails on any
# warning of groff (undefined macro, unknown font or escape, a line that cannot be broken).
if(MAN)
  set(ENV{MANWIDTH} 80)
  set(ENV{MANPAGER} cat)
  set(render ${MAN} --warnings=w -E UTF-8 -l ${PAGE})
else()
  set(render ${GROFF} -man -ww -Tutf8 -z ${PAGE})
endif()
execute_process(COMMAND ${render} RESULT_VARIABLE failed OUTPUT_VARIABLE text
                ERROR_VARIABLE warnings)
if(failed OR NOT warnings STREQUAL "")
  message(FATAL_ERROR "${render} failed (${failed}):\n${warnings}")
endif()
foreach(section NAME SYNOPSIS DESCRIPTION "EXIT STATUS" NOTES EXAMPLES "SEE ALSO")
  if(MAN AND NOT text MATCHES "\n${section}\n")
    message(FATAL_ERROR "the rendered page has no section ${section}")
  endif()
endforeach()
