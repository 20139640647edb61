// Descriptions of DOS error numbers.
#include "dos_error.h"

namespace mvx::dos {

const char* describeCode(std::uint16_t code) {
    switch (code) {
    case 0:
        return "no error";
    case InvalidFunction:
        return "invalid function";
    case FileNotFound:
        return "file not found";
    case PathNotFound:
        return "path not found";
    case TooManyOpenFiles:
        return "too many open files";
    case AccessDenied:
        return "access denied";
    case InvalidHandle:
        return "invalid handle";
    case NotEnoughMemory:
        return "not enough memory";
    case NotSameDevice:
        return "not the same device";
    case SharingViolation:
        return "sharing violation: another program has the file open";
    case ShortRead:
        return "fewer bytes read than one record";
    case ShortWrite:
        return "disk full";
    case NeverNamed:
        return "file never named";
    case NotOpen:
        return "file not open";
    case WriteProtected:
        return "write-protected disk";
    case UnitNotRecognised:
        return "unit not recognised";
    case DriveNotReady:
        return "drive not ready";
    case SeekError:
        return "seek error";
    case WriteFault:
        return "write fault";
    case ReadFault:
        return "read fault";
    case GeneralFailure:
        return "general failure";
    default:
        return "device or system error";
    }
}

} // namespace mvx::dos
