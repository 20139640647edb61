// DOS error numbers: what the host's failures are reported as, everywhere above the seam.
#pragma once

#include <cstdint>

namespace mvx::dos {

// Gives the reported error numbers one set of typed 16-bit names, which the POSIX mapping returns
// in place of bare numbers. None of them is 0, so a failure can't look like success.
inline constexpr std::uint16_t kInvalidFunction = 1;
inline constexpr std::uint16_t kFileNotFound = 2;
inline constexpr std::uint16_t kPathNotFound = 3;
inline constexpr std::uint16_t kTooManyOpenFiles = 4;
inline constexpr std::uint16_t kAccessDenied = 5;
inline constexpr std::uint16_t kInvalidHandle = 6;
inline constexpr std::uint16_t kNotEnoughMemory = 8;
inline constexpr std::uint16_t kNotSameDevice = 17;
inline constexpr std::uint16_t kSharingViolation = 32;
inline constexpr std::uint16_t kShortRead = 100;
// A full disk, an exhausted quota and a file grown too large all arrive here from the POSIX
// mapping.
inline constexpr std::uint16_t kShortWrite = 101;
inline constexpr std::uint16_t kNeverNamed = 102;
inline constexpr std::uint16_t kNotOpen = 103;
inline constexpr std::uint16_t kWriteProtected = 150;
inline constexpr std::uint16_t kUnitNotRecognised = 151;
inline constexpr std::uint16_t kDriveNotReady = 152;
inline constexpr std::uint16_t kSeekError = 156;
inline constexpr std::uint16_t kWriteFault = 160;
inline constexpr std::uint16_t kReadFault = 161;
// The POSIX mapping falls back to this for an errno without a row.
inline constexpr std::uint16_t kGeneralFailure = 162;

} // namespace mvx::dos
