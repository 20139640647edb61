# The manual pages as the build uses them: each page with its SEE ALSO made from the programs of
# the package, so that a new program's page is the only one written for it; and what a program
# does, from its page's NAME line (the package description, the Windows version resource).
#
# A page ends with its SEE ALSO section; in docs/man the section holds only the comment line
# below, which the build replaces with every other shipped program, in alphabetical order (for
# Windows, their pages' files in the zip's manual folder).
include_guard(GLOBAL)
set(MORVALUX_SEE_ALSO_MARK ".\\\" The other programs of the package: made by cmake/ManualPages.cmake.")

# Sets output to the page of program as the build makes it.
function(morvalux_manual_page program output)
    set(source ${PROJECT_SOURCE_DIR}/docs/man/${program}.1)
    set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${source})
    file(READ ${source} text)
    string(FIND "${text}" "${MORVALUX_SEE_ALSO_MARK}\n" at)
    if(at EQUAL -1)
        message(FATAL_ERROR "docs/man/${program}.1 lacks the line '${MORVALUX_SEE_ALSO_MARK}' "
                            "that its SEE ALSO is made from")
    endif()
    get_property(programs GLOBAL PROPERTY MORVALUX_SHIPPED_PROGRAMS)
    list(REMOVE_ITEM programs ${program})
    list(SORT programs)
    set(references "")
    foreach(other IN LISTS programs)
        if(NOT references STREQUAL "")
            string(APPEND references ",\n")
        endif()
        # The zip's pages are the text files of its manual folder, each named for its program.
        if(WIN32)
            string(APPEND references ".B ${other}.txt")
        else()
            string(APPEND references ".BR ${other} (1)")
        endif()
    endforeach()
    if(WIN32)
        string(APPEND references "\nin the manual folder, and\n.B README.txt\nbeside the programs.")
    endif()
    string(REPLACE "${MORVALUX_SEE_ALSO_MARK}\n" "${references}\n" text "${text}")
    set(page ${CMAKE_BINARY_DIR}/man-pages/${program}.1)
    file(GENERATE OUTPUT ${page} CONTENT "${text}")
    set(${output} ${page} PARENT_SCOPE)
endfunction()

# Sets output to what program does, as its page's NAME line says after "NAME \-" (roff's
# escapes kept).
function(morvalux_manual_page_summary program output)
    file(STRINGS ${PROJECT_SOURCE_DIR}/docs/man/${program}.1 name_line
         REGEX "^${program} \\\\- " LIMIT_COUNT 1)
    string(REGEX REPLACE "^${program} \\\\- " "" summary "${name_line}")
    if(summary STREQUAL "")
        message(FATAL_ERROR "docs/man/${program}.1 has no NAME line '${program} \\- ...'")
    endif()
    set(${output} "${summary}" PARENT_SCOPE)
endfunction()
