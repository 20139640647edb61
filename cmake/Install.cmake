# Installing every program with its manual page and the package's documents, and the Debian
# package made by CPack.
#
# The programs are those of morvalux_add_program: a new one is installed, with
# its manual page docs/man/NAME.1, by the line that adds it.
include(GNUInstallDirs)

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
    set(page ${CMAKE_BINARY_DIR}/man/${program}.1.gz)
    morvalux_gzip(${PROJECT_SOURCE_DIR}/docs/man/${program}.1 ${page})
    install(FILES ${page} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
    list(APPEND documents ${page})
endforeach()

# The changelog's newest entry is the version project() gives.
set(changelog ${PROJECT_SOURCE_DIR}/docs/changelog)
file(STRINGS ${changelog} newest LIMIT_COUNT 1)
if(NOT newest MATCHES "^${MORVALUX_PACKAGE_NAME} \\(${PROJECT_VERSION}\\) ")
    message(FATAL_ERROR "docs/changelog begins with \"${newest}\"; the project's version is "
                        "${PROJECT_VERSION}: add an entry for it")
endif()
set(doc_dir ${CMAKE_INSTALL_DATAROOTDIR}/doc/${MORVALUX_PACKAGE_NAME})
morvalux_gzip(${changelog} ${CMAKE_BINARY_DIR}/doc/changelog.gz)
list(APPEND documents ${CMAKE_BINARY_DIR}/doc/changelog.gz)
install(FILES ${PROJECT_SOURCE_DIR}/docs/copyright ${CMAKE_BINARY_DIR}/doc/changelog.gz
        DESTINATION ${doc_dir})
file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/man ${CMAKE_BINARY_DIR}/doc)
add_custom_target(documents ALL DEPENDS ${documents})

set(CPACK_GENERATOR "DEB")
set(CPACK_PACKAGE_NAME "${MORVALUX_PACKAGE_NAME}")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_CONTACT "Morvalux maintainers <maintainers@morvalux.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "maintenance tools for Morvalux bulletin boards")
set(CPACK_PACKAGE_DESCRIPTION
    "The system operator's tools for the data files of a Morvalux bulletin-board
system, run by hand in the board's main directory while the board is offline:
tollset sets every file's download cost from its size and the board's upload
factor, slimroll packs the user file and moves the mail along with the users,
and zeromark resets every user's last-read pointers and newscan choices.")
set(CPACK_DEBIAN_PACKAGE_SECTION "utils")
set(CPACK_DEBIAN_PACKAGE_PRIORITY "optional")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_PACKAGING_INSTALL_PREFIX "/usr")
set(CPACK_STRIP_FILES ON)
include(CPack)
