# Installing every program with its manual page and the package's documents, and the Debian
# package made by CPack.
#
# The programs are those of morvalux_add_program: a new one is installed, with
# its manual page docs/man/NAME.1, by the line that adds it.
include(GNUInstallDirs)

include(${CMAKE_CURRENT_LIST_DIR}/ManualPages.cmake)

# On Windows the package is a zip for the operator (cmake/WindowsZip.cmake).
if(WIN32)
    include(${CMAKE_CURRENT_LIST_DIR}/WindowsZip.cmake)
    return()
endif()

set(MORVALUX_PACKAGE_NAME morvalux-tools)
find_program(MORVALUX_GZIP gzip REQUIRED)

# Compressed as Debian keeps documents: gzip -9 without a name or a time stamp,
# so that the same source always gives the same bytes.
function(morvalux_gzip source output)
    add_custom_command(OUTPUT ${output}
        COMMAND sh -c "\"$0\" -9n <\"$1\" >\"$2\"" ${MORVALUX_GZIP} ${source} ${output}
        DEPENDS ${source} VERBATIM)
endfunction()

get_property(programs GLOBAL PROPERTY MORVALUX_SHIPPED_PROGRAMS)
set(documents "")
foreach(program ${programs})
    install(TARGETS ${program} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
    # A stripped install (CPack's, or cmake --install --strip) also drops the compiler's
    # .comment and .note sections, as dh_strip does: nothing in them is of use on a board.
    install(CODE "if(CMAKE_INSTALL_DO_STRIP)
        execute_process(COMMAND \"${CMAKE_STRIP}\" --remove-section=.comment --remove-section=.note
            \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/${program}\"
            COMMAND_ERROR_IS_FATAL ANY)
    endif()")
    set(page ${CMAKE_BINARY_DIR}/man/${program}.1.gz)
    morvalux_manual_page(${program} source)
    morvalux_gzip(${source} ${page})
    install(FILES ${page} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
    list(APPEND documents ${page})
endforeach()

# The changelog's newest entry is the version project() gives.
set(changelog ${PROJECT_SOURCE_DIR}/docs/packaging/changelog)
file(STRINGS ${changelog} newest LIMIT_COUNT 1)
if(NOT newest MATCHES "^${MORVALUX_PACKAGE_NAME} \\(${PROJECT_VERSION}\\) ")
    message(FATAL_ERROR "docs/packaging/changelog begins with \"${newest}\"; "
                        "the project's version is ${PROJECT_VERSION}: add an entry for it")
endif()
set(doc_dir ${CMAKE_INSTALL_DATAROOTDIR}/doc/${MORVALUX_PACKAGE_NAME})
morvalux_gzip(${changelog} ${CMAKE_BINARY_DIR}/doc/changelog.gz)
# The shape of the programs' JSON documents, for whoever writes a script that reads them.
morvalux_gzip(${PROJECT_SOURCE_DIR}/docs/guides/json.md ${CMAKE_BINARY_DIR}/doc/json.md.gz)
list(APPEND documents ${CMAKE_BINARY_DIR}/doc/changelog.gz ${CMAKE_BINARY_DIR}/doc/json.md.gz)
install(FILES ${PROJECT_SOURCE_DIR}/docs/packaging/copyright ${CMAKE_BINARY_DIR}/doc/changelog.gz
              ${CMAKE_BINARY_DIR}/doc/json.md.gz
        DESTINATION ${doc_dir})
# The systemd service and timer for a nightly run, as examples to copy and adapt.
install(FILES ${PROJECT_SOURCE_DIR}/docs/packaging/examples/morvalux-nightly.service
              ${PROJECT_SOURCE_DIR}/docs/packaging/examples/morvalux-nightly.timer
        DESTINATION ${doc_dir}/examples)
# One completion file for every program: bash-completion loads a command's completion from the
# file of its name, so the first program's name holds it and the others' are links to it.
set(completions ${CMAKE_BINARY_DIR}/completions)
# Made afresh: a link left from an earlier list of programs must not lead the file astray.
file(REMOVE_RECURSE ${completions})
file(MAKE_DIRECTORY ${completions})
list(GET programs 0 completion_file)
list(JOIN programs " " completed_programs)
configure_file(${PROJECT_SOURCE_DIR}/tools/completion/morvalux-tools.bash
               ${completions}/${completion_file} @ONLY)
foreach(program ${programs})
    if(NOT program STREQUAL completion_file)
        file(CREATE_LINK ${completion_file} ${completions}/${program} SYMBOLIC)
    endif()
endforeach()
install(DIRECTORY ${completions}/ DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/bash-completion/completions)
file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/man ${CMAKE_BINARY_DIR}/doc)
add_custom_target(documents ALL DEPENDS ${documents})

set(CPACK_GENERATOR "DEB")
set(CPACK_PACKAGE_NAME "${MORVALUX_PACKAGE_NAME}")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_CONTACT "Morvalux maintainers <maintainers@morvalux.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "maintenance tools for Morvalux bulletin boards")
# The description: what the package is for, then each program as its manual page's NAME line
# says it, so that a new program is described by its page alone.
set(description "The system operator's tools for the data files of a Morvalux bulletin-board
system (BBS), run on the board's main directory while the board is offline.")
foreach(program ${programs})
    morvalux_manual_page_summary(${program} what)
    string(REPLACE "\\-" "-" what "${what}")
    # Wrapped at 76 columns, a paragraph of its own.
    string(REPLACE " " ";" words "${program}: ${what}.")
    set(line "")
    string(APPEND description "\n\n")
    foreach(word IN LISTS words)
        string(LENGTH "${line} ${word}" length)
        if(line STREQUAL "")
            set(line "${word}")
        elseif(length GREATER 76)
            string(APPEND description "${line}\n")
            set(line "${word}")
        else()
            string(APPEND line " ${word}")
        endif()
    endforeach()
    string(APPEND description "${line}")
endforeach()
set(CPACK_PACKAGE_DESCRIPTION "${description}")
set(CPACK_DEBIAN_PACKAGE_SECTION "utils")
set(CPACK_DEBIAN_PACKAGE_PRIORITY "optional")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_PACKAGING_INSTALL_PREFIX "/usr")
set(CPACK_STRIP_FILES ON)
include(CPack)
