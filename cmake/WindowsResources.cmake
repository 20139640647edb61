# On Windows, each shipped program carries a version resource and a manifest, compiled by the
# cross toolchain's windres: the product's name, the file and product version that --version
# prints (the project's version), the program's description from its manual page's NAME line,
# and the manifest's long-path awareness. The subsystem stays the console's.
if(NOT WIN32)
    return()
endif()
enable_language(RC)
include(${CMAKE_CURRENT_LIST_DIR}/ManualPages.cmake)

function(morvalux_windows_resources program)
    set(MORVALUX_RC_NAME ${program})
    morvalux_manual_page_summary(${program} MORVALUX_RC_DESCRIPTION)
    string(REPLACE "\"" "\"\"" MORVALUX_RC_DESCRIPTION "${MORVALUX_RC_DESCRIPTION}")
    set(patch "${PROJECT_VERSION_PATCH}")
    if(patch STREQUAL "")
        set(patch 0)
    endif()
    set(MORVALUX_RC_NUMBERS "${PROJECT_VERSION_MAJOR},${PROJECT_VERSION_MINOR},${patch},0")
    set(MORVALUX_RC_DOTTED "${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.${patch}.0")
    set(folder ${CMAKE_BINARY_DIR}/resources)
    set(MORVALUX_RC_MANIFEST ${folder}/${program}.manifest)
    configure_file(${PROJECT_SOURCE_DIR}/cmake/windows/program.manifest.in
                   ${MORVALUX_RC_MANIFEST} @ONLY)
    configure_file(${PROJECT_SOURCE_DIR}/cmake/windows/program.rc.in ${folder}/${program}.rc
                   @ONLY)
    target_sources(${program} PRIVATE ${folder}/${program}.rc)
    set_property(SOURCE ${folder}/${program}.rc APPEND PROPERTY OBJECT_DEPENDS
                 ${MORVALUX_RC_MANIFEST})
endfunction()

get_property(shipped GLOBAL PROPERTY MORVALUX_SHIPPED_PROGRAMS)
foreach(program ${shipped})
    morvalux_windows_resources(${program})
endforeach()
