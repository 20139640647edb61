# The pieces that build for Windows before the whole tree does, with their tests: the Windows
# host parts and the portable sources they stand on.
add_library(morvalux_portable_pieces STATIC
    ${PROJECT_SOURCE_DIR}/console/cp437.cpp
    ${PROJECT_SOURCE_DIR}/console/key_decoder.cpp
    ${PROJECT_SOURCE_DIR}/console/screen_renderer.cpp
    ${PROJECT_SOURCE_DIR}/line/real_mode_memory.cpp
)
target_include_directories(morvalux_portable_pieces PUBLIC
    ${PROJECT_SOURCE_DIR}/console
    ${PROJECT_SOURCE_DIR}/formats
    ${PROJECT_SOURCE_DIR}/records
    ${PROJECT_SOURCE_DIR}/line
)

add_subdirectory(host/windows)
add_subdirectory(line/windows)
add_subdirectory(console/windows)
