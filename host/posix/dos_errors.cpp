// POSIX errno values onto DOS error numbers, one case per line.
#include "host_errors.h"

#include "dos_codes.h"

#include <cerrno>
#include <limits>

namespace mvx {

// The rows the tools meet come first in meaning: a missing file 2 (the
// record layer itself reports 3 when a folder on the way is missing), a
// missing or non-folder directory 3, no free handle 4, refusal 5 (also of a
// name that is a link, pipe, socket or device where a plain file is opened), a move
// between file systems 17, a full disk or quota 101, a read-only file system
// 150 (the write-protected disk), an I/O error 162. Host errors DOS never had
// go to the code whose meaning an operator would act on in the same way, as
// noted per line; whatever is left is a general failure (162), so that no
// host failure is ever reported as success or as a missing file.
std::uint16_t dosCodeFromHostError(unsigned long hostError) {
    using namespace dos;
    if (hostError > static_cast<unsigned long>(std::numeric_limits<int>::max()))
        return GeneralFailure; // no errno value is that large
    switch (static_cast<int>(hostError)) {
    case ENOENT:
        return FileNotFound;
    case ENOTDIR:
        return PathNotFound;
    case ENAMETOOLONG:
        return PathNotFound; // DOS has no longer name to find
    case ELOOP:
        return PathNotFound; // a symbolic-link loop names no directory
    case EMFILE:
        return TooManyOpenFiles;
    case ENFILE:
        return TooManyOpenFiles;
    case EACCES:
        return AccessDenied;
    case EPERM:
        return AccessDenied;
    case EISDIR:
        return AccessDenied;
    case ETXTBSY:
        return AccessDenied;
    case EEXIST:
        return AccessDenied; // DOS refuses a name already taken
    case ENOTEMPTY:
        return AccessDenied;
    case EBUSY:
        return AccessDenied; // DOS's sharing violation is closest
    case EWOULDBLOCK:
        return AccessDenied; // a lock another holds: a sharing violation too
    case EBADF:
        return InvalidHandle;
    case ENOMEM:
        return NotEnoughMemory;
    case EXDEV:
        return NotSameDevice;
    case ENOSPC:
        return ShortWrite;
    case EDQUOT:
        return ShortWrite;
    case EFBIG:
        return ShortWrite; // the file cannot take the record
    case EROFS:
        return WriteProtected;
    case ENXIO:
        return AccessDenied; // no file to open: DOS refuses a folder or a volume label alike
    case ENODEV:
        return UnitNotRecognised;
    case ENOMEDIUM:
        return DriveNotReady;
    case ESPIPE:
        return SeekError;
    case EINVAL:
        return SeekError; // a transfer's only EINVAL is an offset beyond the host's reach
    case EIO:
        return GeneralFailure;
    case EINTR:
        return GeneralFailure; // the break key interrupts on purpose (no SA_RESTART): no retry
    default:
        return GeneralFailure; // anything unforeseen is a general failure
    }
}

} // namespace mvx
