# The program's line table: after linking, scripts/line_table.py writes the source lines of our
# own sources, from the compiler's line information, into the room that
# lifecycle/program_module.cc reserves in the executable. Without Python, or without line
# information (a build without -g), the room keeps its empty table and reports name no line;
# a file or line information that the script cannot read fails the build, saying what.
find_package(Python3 COMPONENTS Interpreter QUIET)

function(qort_embed_line_table target)
  if(NOT Python3_Interpreter_FOUND)
    message(STATUS "No Python 3: ${target} is built with an empty line table")
    return()
  endif()
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/scripts/line_table.py
            $<TARGET_FILE:${target}> ${PROJECT_SOURCE_DIR}
    COMMENT "Writing the line table of ${target}"
    VERBATIM)
endfunction()
