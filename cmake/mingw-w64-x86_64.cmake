# Cross build for 64-bit Windows with mingw-w64 (GCC, posix threads); tests run under wine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(MORVALUX_MINGW_TRIPLE x86_64-w64-mingw32)
# The posix-thread flavour: std::thread and std::mutex need it, the win32 flavour has neither.
set(CMAKE_C_COMPILER ${MORVALUX_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${MORVALUX_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${MORVALUX_MINGW_TRIPLE}-windres)

# Headers and libraries from the mingw sysroot only, never the Linux ones; programs are the
# build machine's.
set(CMAKE_FIND_ROOT_PATH /usr/${MORVALUX_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# 64-bit off_t in the C runtime's POSIX-style calls, as on Linux; and every runtime linked in,
# so that a program runs with no DLL beside it.
set(CMAKE_C_FLAGS_INIT "-D_FILE_OFFSET_BITS=64")
set(CMAKE_CXX_FLAGS_INIT "-D_FILE_OFFSET_BITS=64")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# ctest starts the programs through wine, by tools/wine-run.sh (quiet but for wine's errors, no
# display, the same address layout at every start, and once more when wine itself failed to
# start one), in a prefix of its own inside the build folder so that no user's ~/.wine is
# touched. tools/windows-suite.sh makes the prefix and starts its server before ctest runs.
find_program(MORVALUX_WINE wine REQUIRED)
set(MORVALUX_WINEPREFIX "${CMAKE_BINARY_DIR}/wine-prefix"
    CACHE PATH "The wine prefix the cross-built tests run in")
get_filename_component(MORVALUX_WINE_RUN ${CMAKE_CURRENT_LIST_DIR}/../tools/wine-run.sh ABSOLUTE)
set(CMAKE_CROSSCOMPILING_EMULATOR
    ${MORVALUX_WINE_RUN} --wine ${MORVALUX_WINE} --prefix ${MORVALUX_WINEPREFIX})
# The test lists are read when ctest runs, not at build time: wine started from the build would
# leave its server holding the build's output pipe.
set(CMAKE_GTEST_DISCOVER_TESTS_DISCOVERY_MODE PRE_TEST)
