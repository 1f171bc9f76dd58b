# Renders the manual page PAGE as man(1) would on terminals of 60, 80 and 100 columns and
# fails on any warning of groff (undefined macro, unknown font or escape, a line that cannot
# be broken), on a missing section, and on a line that ends with an opening quote, alone or
# hyphenated away from the word it opens (a quoted text broken at its first character).
foreach(width 60 80 100)
  if(MAN)
    set(ENV{MANWIDTH} ${width})
    set(ENV{MANPAGER} cat)
    set(render ${MAN} --warnings=w -E UTF-8 -l ${PAGE})
  else()
    set(render ${GROFF} -man -ww -Tutf8 -rLL=${width}n -P-cbou ${PAGE})
  endif()
  execute_process(COMMAND ${render} RESULT_VARIABLE failed OUTPUT_VARIABLE text
                  ERROR_VARIABLE warnings)
  if(failed OR NOT warnings STREQUAL "")
    message(FATAL_ERROR "${render} at ${width} columns failed (${failed}):\n${warnings}")
  endif()
  foreach(section NAME SYNOPSIS DESCRIPTION "EXIT STATUS" ENVIRONMENT NOTES EXAMPLES "SEE ALSO")
    if(NOT text MATCHES "\n${section}\n")
      message(FATAL_ERROR "the page rendered at ${width} columns has no section ${section}")
    endif()
  endforeach()
  # The opening double quote, then at most the hyphen of a break.
  string(REGEX MATCH "[^\n]*“(‐|-)?\n" stray "${text}")
  if(stray)
    message(FATAL_ERROR "at ${width} columns a line ends with an opening quote:\n${stray}")
  endif()
endforeach()
