// DOS error numbers: what the host's failures are reported as, everywhere above the seam.
#pragma once

#include <cstdint>

namespace mvx::dos {

inline constexpr std::uint16_t InvalidFunction = 1;
inline constexpr std::uint16_t FileNotFound = 2;
inline constexpr std::uint16_t PathNotFound = 3;
inline constexpr std::uint16_t TooManyOpenFiles = 4;
inline constexpr std::uint16_t AccessDenied = 5;
inline constexpr std::uint16_t InvalidHandle = 6;
inline constexpr std::uint16_t NotEnoughMemory = 8;
inline constexpr std::uint16_t NotSameDevice = 17;
inline constexpr std::uint16_t SharingViolation = 32;
inline constexpr std::uint16_t ShortRead = 100;
inline constexpr std::uint16_t ShortWrite = 101;
inline constexpr std::uint16_t NeverNamed = 102;
inline constexpr std::uint16_t NotOpen = 103;
inline constexpr std::uint16_t WriteProtected = 150;
inline constexpr std::uint16_t UnitNotRecognised = 151;
inline constexpr std::uint16_t DriveNotReady = 152;
inline constexpr std::uint16_t SeekError = 156;
inline constexpr std::uint16_t WriteFault = 160;
inline constexpr std::uint16_t ReadFault = 161;
inline constexpr std::uint16_t GeneralFailure = 162;

} // namespace mvx::dos
