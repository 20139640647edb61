// The Windows seam's transfers at an offset: what pread and pwrite give on POSIX, and Win32 errors.
#include "host_errors.h"
#include "system_calls.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <windows.h>

#include "dos_error.h"

namespace mvx {
namespace {

TEST(WindowsTransfers, ReadAndWriteAtOffsetsAsPositionedRequests) {
    const test::TempFolder scratch;
    sys::FileHandle file = sys::kNoHandle;
    ASSERT_EQ(sys::open("LIST", sys::OpenMode::CreateOrCut, file), 0);
    std::size_t moved = 0;
    EXPECT_EQ(sys::writeAt(file, "abcdef", 6, 0, moved), 0);
    EXPECT_EQ(moved, 6u);
    EXPECT_EQ(sys::writeAt(file, "XY", 2, 10, moved), 0); // past the end: the file grows
    EXPECT_EQ(moved, 2u);
    sys::FileOffset size = 0;
    EXPECT_EQ(sys::fileSize(file, size), 0);
    EXPECT_EQ(size, 12);

    struct Case {
        sys::FileOffset offset;
        std::size_t asked;
        std::string got;
    };
    const std::vector<Case> cases = {
        {2, 4, "cdef"},
        {8, 8, std::string("\0\0XY", 4)}, // short at the end; the gap reads as zeros
        {12, 4, ""},                      // at the end: an empty read, not an error
        {100, 4, ""},                     // past it, the same
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.offset);
        char bytes[8] = {};
        moved = 99;
        EXPECT_EQ(sys::readAt(file, bytes, c.asked, c.offset, moved), 0);
        EXPECT_EQ(std::string(bytes, moved), c.got);
    }
    char byte = 0;
    EXPECT_EQ(sys::readAt(file, &byte, 1, -1, moved), ERROR_NEGATIVE_SEEK);
    EXPECT_EQ(sys::writeAt(file, "z", 1, -1, moved), ERROR_NEGATIVE_SEEK);
    EXPECT_EQ(sys::close(file), 0);

    // Failures come back as the Win32 errors ReadFile and WriteFile set.
    ASSERT_EQ(sys::open("LIST", sys::OpenMode::ReadOnly, file), 0);
    const sys::HostError refused = sys::writeAt(file, "z", 1, 0, moved);
    EXPECT_EQ(dosCodeFromHostError(static_cast<unsigned long>(refused)), dos::kAccessDenied)
        << refused;
    EXPECT_EQ(sys::close(file), 0);
    const sys::HostError noHandle = sys::readAt(file, &byte, 1, 0, moved); // closed already
    EXPECT_EQ(noHandle, ERROR_INVALID_HANDLE);
}

} // namespace
} // namespace mvx
