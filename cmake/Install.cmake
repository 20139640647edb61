# Installing the three tools with their manual pages, and the Debian package made by CPack.
include(GNUInstallDirs)

foreach(tool zeromark slimroll tollset boardcheck)
    if(TARGET ${tool})
        install(TARGETS ${tool} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
    endif()
    install(FILES ${PROJECT_SOURCE_DIR}/docs/man/${tool}.1
            DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 OPTIONAL)
endforeach()

set(CPACK_GENERATOR "DEB")
set(CPACK_PACKAGE_NAME "morvalux-tools")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_CONTACT "Morvalux maintainers <maintainers@morvalux.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "Maintenance tools for Morvalux bulletin boards: tollset, slimroll, zeromark")
set(CPACK_PACKAGE_DESCRIPTION
    "TOLLSET sets every file's download cost from its size, SLIMROLL packs the user file, \
ZEROMARK resets every user's last-read pointers and newscan flags.")
set(CPACK_DEBIAN_PACKAGE_SECTION "utils")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_PACKAGING_INSTALL_PREFIX "/usr")
set(CPACK_STRIP_FILES ON)
include(CPack)
