# The Windows zip, unpacked by an operator into a folder of its own (C:\Morvalux): the programs
# (.exe, no DLLs needed), a short README and the licence, the manual pages as web pages and as
# text, and a nightly batch file for Task Scheduler; every text in CR LF, as Windows' own tools
# read text.
find_program(MORVALUX_GROFF groff REQUIRED)
find_program(MORVALUX_PYTHON3 python3 REQUIRED)
set(MORVALUX_ZIP_STAGE ${CMAKE_BINARY_DIR}/zip)

# A text of docs/packaging/windows/ in CR LF, with the project's version where it says
# @PROJECT_VERSION@.
function(morvalux_zip_text source destination)
    get_filename_component(name ${source} NAME)
    string(REGEX REPLACE "\\.in$" "" name ${name})
    set(text ${MORVALUX_ZIP_STAGE}/${destination}/${name})
    configure_file(${source} ${text} @ONLY NEWLINE_STYLE CRLF)
    install(FILES ${text} DESTINATION ${destination})
endfunction()

# A manual page as plain ASCII text in CR LF, for any viewer, and as a web page made from
# groff's terminal output; outputs names the list that gets both. Both are the page as written
# for Windows (the register windows set to 1): that host's examples and pointers.
function(morvalux_zip_manual_page program outputs)
    morvalux_manual_page(${program} source)
    set(converter ${PROJECT_SOURCE_DIR}/cmake/windows/man_to_html.py)
    set(text ${MORVALUX_ZIP_STAGE}/manual/${program}.txt)
    set(web ${MORVALUX_ZIP_STAGE}/manual/${program}.html)
    add_custom_command(OUTPUT ${text}
        COMMAND sh -c "\"$0\" -man -rwindows=1 -Tascii -P-c -P-b -P-u <\"$1\" | sed 's/$/\\r/' >\"$2\""
                ${MORVALUX_GROFF} ${source} ${text}
        DEPENDS ${source} VERBATIM)
    add_custom_command(OUTPUT ${web}
        COMMAND sh -c "\"$0\" -man -rwindows=1 -rHY=0 -Tutf8 -P-c <\"$1\" | \"$2\" \"$3\" \"$4\" >\"$5\""
                ${MORVALUX_GROFF} ${source} ${MORVALUX_PYTHON3} ${converter} "${program}(1)"
                ${web}
        DEPENDS ${source} ${converter} VERBATIM)
    install(FILES ${text} ${web} DESTINATION manual)
    set(${outputs} ${${outputs}} ${text} ${web} PARENT_SCOPE)
endfunction()

get_property(programs GLOBAL PROPERTY MORVALUX_SHIPPED_PROGRAMS)
file(MAKE_DIRECTORY ${MORVALUX_ZIP_STAGE}/manual)
set(documents "")
foreach(program ${programs})
    install(TARGETS ${program} RUNTIME DESTINATION .)
    morvalux_zip_manual_page(${program} documents)
endforeach()
# The shape of the programs' JSON documents, beside the pages that point to it, as text.
set(json_converter ${PROJECT_SOURCE_DIR}/cmake/windows/markdown_to_text.py)
set(json_text ${MORVALUX_ZIP_STAGE}/manual/json.txt)
add_custom_command(OUTPUT ${json_text}
    COMMAND sh -c "\"$0\" \"$1\" <\"$2\" | sed 's/$/\\r/' >\"$3\""
            ${MORVALUX_PYTHON3} ${json_converter} ${PROJECT_SOURCE_DIR}/docs/guides/json.md ${json_text}
    DEPENDS ${PROJECT_SOURCE_DIR}/docs/guides/json.md ${json_converter} VERBATIM)
install(FILES ${json_text} DESTINATION manual)
list(APPEND documents ${json_text})
morvalux_zip_text(${PROJECT_SOURCE_DIR}/docs/packaging/windows/README.txt.in .)
# The licence is the project's one text of it, LICENSE, as LICENSE.txt for Windows' viewers.
configure_file(${PROJECT_SOURCE_DIR}/LICENSE ${MORVALUX_ZIP_STAGE}/LICENSE.txt @ONLY NEWLINE_STYLE CRLF)
install(FILES ${MORVALUX_ZIP_STAGE}/LICENSE.txt DESTINATION .)
morvalux_zip_text(${PROJECT_SOURCE_DIR}/docs/packaging/windows/nightly.bat examples)
add_custom_target(documents ALL DEPENDS ${documents})

set(CPACK_GENERATOR "ZIP")
set(CPACK_PACKAGE_NAME "morvalux-tools")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_SYSTEM_NAME "windows-x64")
# Unpacked into the folder the operator chooses, with nothing in between.
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
set(CPACK_STRIP_FILES ON)
include(CPack)
