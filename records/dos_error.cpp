// Descriptions of DOS error numbers.
#include "dos_error.h"

namespace mvx::dos {

// Turns a DOS code into fixed lower-case words through one switch with no state; every path
// returns a string literal, so the result is never null, is never freed, and can go straight into
// a std::string, as the board lock's codeText does.
const char* describeCode(std::uint16_t code) {
    switch (code) {
    case 0:
        return "no error";
    case kInvalidFunction:
        return "invalid function";
    case kFileNotFound:
        return "file not found";
    case kPathNotFound:
        return "path not found";
    case kTooManyOpenFiles:
        return "too many open files";
    case kAccessDenied:
        return "access denied";
    case kInvalidHandle:
        return "invalid handle";
    case kNotEnoughMemory:
        return "not enough memory";
    case kNotSameDevice:
        return "not the same device";
    case kSharingViolation:
        return "sharing violation: another program has the file open";
    case kShortRead:
        return "fewer bytes read than one record";
    // Worded by the usual cause of a write that takes fewer bytes than it was given, not by the
    // short count itself.
    case kShortWrite:
        return "disk full";
    case kNeverNamed:
        return "file never named";
    case kNotOpen:
        return "file not open";
    case kWriteProtected:
        return "write-protected disk";
    case kUnitNotRecognised:
        return "unit not recognised";
    case kDriveNotReady:
        return "drive not ready";
    case kSeekError:
        return "seek error";
    case kWriteFault:
        return "write fault";
    case kReadFault:
        return "read fault";
    case kGeneralFailure:
        return "general failure";
    // A code without words of its own still gets a text, so only the number tells such codes
    // apart; codeText therefore appends it, as in "(DOS error 5)".
    default:
        return "device or system error";
    }
}

} // namespace mvx::dos
