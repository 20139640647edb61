// The line hooks that TOLLSET binds at start-up, and hang-up and the driver text behind them.
#pragma once

#include <cstdint>
#include <string>

namespace mvx {

using ReceiveCharRoutine = std::uint8_t (*)();
using DriverInfoRoutine = std::string (*)(std::uint8_t port);
using HangUpRoutine = void (*)();

// Program-wide procedure variables; unbound (null) until bindLineHooks.
extern ReceiveCharRoutine receiveCharHook;
extern DriverInfoRoutine driverInfoHook;
extern HangUpRoutine hangUpHook;

// receiveCharHook -> receiveWait, driverInfoHook -> driverInfoText,
// hangUpHook -> hangUp.
void bindLineHooks();

// Drops the call on the active port: DTR low for kHangUpMilliseconds, then the
// modem escape "+++" if carrier is still there.
void hangUp();
inline constexpr std::uint32_t kHangUpMilliseconds = 700;

// The identification text of the driver serving port (1 = first port), at
// most 255 characters; empty when no driver filled in the text's address.
std::string driverInfoText(std::uint8_t port);

// The line layer's waits all go through this, so that a test can see them
// without sleeping. Starts as a real sleep.
using WaitRoutine = void (*)(std::uint32_t milliseconds);
extern WaitRoutine lineWait;
void sleepMilliseconds(std::uint32_t milliseconds);

} // namespace mvx
