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
        return kGeneralFailure; // no errno value is that large
    switch (static_cast<int>(hostError)) {
    case ENOENT:
        return kFileNotFound;
    case ENOTDIR:
        return kPathNotFound;
    case ENAMETOOLONG:
        return kPathNotFound; // DOS has no longer name to find
    case ELOOP:
        return kPathNotFound; // a symbolic-link loop names no directory
    case EMFILE:
        return kTooManyOpenFiles;
    case ENFILE:
        return kTooManyOpenFiles;
    case EACCES:
        return kAccessDenied;
    case EPERM:
        return kAccessDenied;
    case EISDIR:
        return kAccessDenied;
    case ETXTBSY:
        return kAccessDenied;
    case EEXIST:
        return kAccessDenied; // DOS refuses a name already taken
    case ENOTEMPTY:
        return kAccessDenied;
    case EBUSY:
        return kAccessDenied; // DOS's sharing violation is closest
    case EWOULDBLOCK:
        return kAccessDenied; // a lock another holds: a sharing violation too
    case EBADF:
        return kInvalidHandle;
    case ENOMEM:
        return kNotEnoughMemory;
    case EXDEV:
        return kNotSameDevice;
    case ENOSPC:
        return kShortWrite;
    case EDQUOT:
        return kShortWrite;
    case EFBIG:
        return kShortWrite; // the file cannot take the record
    case EROFS:
        return kWriteProtected;
    case ENXIO:
        return kAccessDenied; // no file to open: DOS refuses a folder or a volume label alike
    case ENODEV:
        return kUnitNotRecognised;
    case ENOMEDIUM:
        return kDriveNotReady;
    case ESPIPE:
        return kSeekError;
    case EINVAL:
        return kSeekError; // a transfer's only EINVAL is an offset beyond the host's reach
    case EIO:
        return kGeneralFailure;
    case EINTR:
        return kGeneralFailure; // the break key interrupts on purpose (no SA_RESTART): no retry
    default:
        return kGeneralFailure; // anything unforeseen is a general failure
    }
}

} // namespace mvx
