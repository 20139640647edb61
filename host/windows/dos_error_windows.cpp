// Win32 error numbers onto DOS error numbers, one case per line.
#include "host_errors.h"

#include <windows.h>

#include "dos_codes.h"

namespace mvx {

namespace {

// Newer than mingw's headers.
constexpr unsigned long kErrorDiskQuotaExceeded = 1295;

// Windows numbers the disk device errors from 19 in the order DOS numbers
// them from 0, and DOS reports device error n as 150 + n.
std::uint16_t deviceErrorCode(unsigned long error) {
    return static_cast<std::uint16_t>(dos::kWriteProtected + (error - ERROR_WRITE_PROTECT));
}

} // namespace

// Windows keeps DOS's own numbers for the errors DOS had (1 to 18 but 14, the
// device errors from 19, and the sharing violation, 32), so those pass through; the rest go to the
// code the Linux host reports for the same situation, so that a board shows the same code on either
// host; anything unforeseen is a general failure (162).
std::uint16_t dosCodeFromHostError(unsigned long hostError) {
    switch (hostError) {
    case ERROR_SUCCESS:
        return dos::kGeneralFailure; // a call that failed without saying why
    case ERROR_INVALID_FUNCTION:
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_TOO_MANY_OPEN_FILES:
    case ERROR_ACCESS_DENIED:
    case ERROR_INVALID_HANDLE:
    case ERROR_ARENA_TRASHED:
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_INVALID_BLOCK:
    case ERROR_BAD_ENVIRONMENT:
    case ERROR_BAD_FORMAT:
    case ERROR_INVALID_ACCESS:
    case ERROR_INVALID_DATA:
    case ERROR_INVALID_DRIVE:
    case ERROR_CURRENT_DIRECTORY:
    case ERROR_NOT_SAME_DEVICE:
    case ERROR_NO_MORE_FILES:
        return static_cast<std::uint16_t>(hostError);
    case ERROR_OUTOFMEMORY:
        return dos::kNotEnoughMemory; // DOS left 14 unused; as ENOMEM
    case ERROR_WRITE_PROTECT:
    case ERROR_BAD_UNIT:
    case ERROR_NOT_READY:
    case ERROR_BAD_COMMAND:
    case ERROR_CRC:
    case ERROR_BAD_LENGTH:
    case ERROR_SEEK:
    case ERROR_NOT_DOS_DISK:
    case ERROR_SECTOR_NOT_FOUND:
    case ERROR_OUT_OF_PAPER:
    case ERROR_WRITE_FAULT:
    case ERROR_READ_FAULT:
    case ERROR_GEN_FAILURE:
        return deviceErrorCode(hostError);
    case ERROR_SHARING_VIOLATION:
        return dos::kSharingViolation; // a file another program holds open, DOS's own number
    case ERROR_LOCK_VIOLATION:
        return dos::kSharingViolation; // a range another program locked: that file is in use
    case ERROR_USER_MAPPED_FILE:
        return dos::kAccessDenied; // a file mapped by another program, as ETXTBSY
    case ERROR_HANDLE_EOF:
        return dos::kShortRead;
    case ERROR_HANDLE_DISK_FULL:
        return dos::kShortWrite;
    case ERROR_DISK_FULL:
        return dos::kShortWrite;
    case kErrorDiskQuotaExceeded:
        return dos::kShortWrite; // as EDQUOT
    case ERROR_FILE_TOO_LARGE:
        return dos::kShortWrite; // the file cannot take the record, as EFBIG
    case ERROR_NOT_SUPPORTED:
        return dos::kInvalidFunction; // a request this device cannot do
    case ERROR_DEV_NOT_EXIST:
        return dos::kUnitNotRecognised; // a network drive gone, as ENODEV
    case ERROR_BAD_NETPATH:
        return dos::kPathNotFound;
    case ERROR_BAD_NET_NAME:
        return dos::kPathNotFound;
    case ERROR_FILE_EXISTS:
        return dos::kAccessDenied; // DOS refuses a name already taken
    case ERROR_ALREADY_EXISTS:
        return dos::kAccessDenied; // a rename onto a name already taken, as DOS reports it
    case ERROR_INVALID_PARAMETER:
        return dos::kGeneralFailure; // many calls' catch-all, not a bad offset alone
    case ERROR_INVALID_NAME:
        return dos::kPathNotFound; // a name DOS could not spell names nothing
    case ERROR_NEGATIVE_SEEK:
        return dos::kSeekError;
    case ERROR_SEEK_ON_DEVICE:
        return dos::kSeekError; // as ESPIPE
    case ERROR_DIR_NOT_EMPTY:
        return dos::kAccessDenied; // as ENOTEMPTY
    case ERROR_BAD_PATHNAME:
        return dos::kPathNotFound;
    case ERROR_FILENAME_EXCED_RANGE:
        return dos::kPathNotFound; // DOS has no longer name to find, as ENAMETOOLONG
    case ERROR_DIRECTORY:
        return dos::kPathNotFound; // a file where a folder should be, as ENOTDIR
    case ERROR_NO_MEDIA_IN_DRIVE:
        return dos::kDriveNotReady; // as ENOMEDIUM
    case ERROR_DEVICE_NOT_CONNECTED:
        return dos::kDriveNotReady;
    case ERROR_IO_DEVICE:
        return dos::kGeneralFailure; // as EIO
    case ERROR_CANT_RESOLVE_FILENAME:
        return dos::kPathNotFound; // a symbolic-link loop, as ELOOP
    case ERROR_CANT_ACCESS_FILE:
        return dos::kAccessDenied; // no plain file (a link, a device) where one is opened, as ENXIO
    default:
        return dos::kGeneralFailure; // anything unforeseen is a general failure
    }
}

} // namespace mvx
