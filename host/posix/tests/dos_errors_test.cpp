// POSIX errno values onto DOS codes and the kinds of failure portable code tells apart.
#include "system_calls.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace mvx {
namespace {

// Puts one table of errno values through both translations, dosCodeOf and kindOf, so that a row
// pins the code and the kind expected for the same error.
TEST(PosixErrors, HostErrorsMapOntoDosCodesAndKinds) {
    struct Case {
        sys::HostError error;
        std::uint16_t code;
        sys::ErrorKind kind;
    };
    using Kind = sys::ErrorKind;
    // Neither answer follows from the other: the seven errors with code 5 spread over five kinds,
    // so portable code has to ask for the kind. The bare 0x7FFF must come out as 162 and Other,
    // just as EIO does.
    for (const Case c : {
             Case{ENOENT, 2, Kind::NotFound},      Case{ENOTDIR, 3, Kind::Other},
             Case{ENAMETOOLONG, 3, Kind::Other},   Case{ELOOP, 3, Kind::Other},
             Case{EMFILE, 4, Kind::Other},         Case{ENFILE, 4, Kind::Other},
             Case{EACCES, 5, Kind::Other},         Case{EPERM, 5, Kind::NotPermitted},
             Case{EISDIR, 5, Kind::NotPlainFile},  Case{ENXIO, 5, Kind::NotPlainFile},
             Case{ETXTBSY, 5, Kind::Other},        Case{EEXIST, 5, Kind::Exists},
             Case{EWOULDBLOCK, 5, Kind::Busy},     Case{EBADF, 6, Kind::Other},
             Case{EXDEV, 17, Kind::Other},         Case{ENOSPC, 101, Kind::Other},
             Case{EDQUOT, 101, Kind::Other},       Case{EROFS, 150, Kind::Other},
             Case{EINVAL, 156, Kind::Other},       Case{EIO, 162, Kind::Other},
             Case{EINTR, 162, Kind::Other},        Case{0x7FFF, 162, Kind::Other},
             Case{ENOSYS, 162, Kind::Unsupported}, Case{EOPNOTSUPP, 162, Kind::Unsupported},
         }) {
        // Names the errno of a failing row, since the loop goes on after a mismatch.
        SCOPED_TRACE(c.error);
        EXPECT_EQ(sys::dosCodeOf(c.error), c.code);
        EXPECT_EQ(sys::kindOf(c.error), c.kind);
    }
}

} // namespace
} // namespace mvx
