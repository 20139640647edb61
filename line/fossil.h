// The operations on the FOSSIL serial driver, one thin call each, and the active port.
#pragma once

#include "real_mode_memory.h"

#include <cstdint>
#include <string_view>

namespace mvx {

// The port in the driver's numbering (0 = first port), 255 for no port. Only
// fossilInit and fossilDeinit change it.
extern std::uint8_t activePort;

// The driver's sign that it has taken a port.
inline constexpr std::uint16_t kDriverSignature = 0x1954;

// Status bits of function 0x03, as a 16-bit answer.
inline constexpr std::uint16_t kStatusCarrierDetect = 0x0080; // low byte bit 7
inline constexpr std::uint16_t kStatusInputWaiting = 0x0100;  // high byte bit 0
inline constexpr std::uint16_t kStatusQuickDropBit = 0x8000;  // high byte bit 7

// Places of the layer's own data in the shared address space: the buffer that
// sendText offers from and the block that driverInfoText hands the driver.
inline constexpr FarPointer kLayerTextBuffer{0x1000, 0x0000};
inline constexpr FarPointer kLayerInfoBlock{0x1000, 0x0100};

// How long quickDtrDrop holds DTR low: well above the few tens of
// milliseconds a modem needs to notice a DTR drop, well below hangUp's hold.
inline constexpr std::uint32_t kQuickDtrDropMilliseconds = 100;

// Ports passed in count from 1 (1 = first port) and reach the driver as p - 1.
bool fossilInit(std::uint8_t port);
void fossilDeinit(std::uint8_t port);

void transmitWait(std::uint8_t ch);
std::uint8_t receiveWait();
bool dataAvailable();
bool carrierDetect();
void setDtr(std::uint8_t port, std::uint8_t state);
void flushOutput(std::uint8_t port);
void purgeOutput(std::uint8_t port);
void purgeInput(std::uint8_t port);
std::uint8_t transmitNoWait(std::uint8_t ch);
std::uint16_t peekInput();
std::uint16_t keyReadNoWait();
std::uint16_t keyReadWait();
void setFlowControl(std::uint8_t mask);
std::uint16_t ctrlCheck(std::uint8_t port, std::uint8_t flags);
std::uint16_t stopTransmitter(std::uint8_t port);

// Columns and rows count from 1 here; the driver counts them from 0.
void setCursor(std::uint8_t column, std::uint8_t row);
void getCursor(std::uint8_t& column, std::uint8_t& row);
std::uint8_t cursorColumn();
std::uint8_t cursorRow();

void ansiWrite(std::uint8_t ch);
void setWatchdog(std::uint8_t state);
void biosWrite(std::uint8_t ch);
std::uint8_t timerChainAdd(FarPointer routine);
std::uint8_t timerChainRemove(FarPointer routine);

// On DOS neither comes back; a driver that refuses to reboot lets them return.
void coldBoot();
void warmBoot();

// buffer lies in lineMemory().
std::uint16_t readBlock(std::uint16_t count, FarPointer buffer);
std::uint16_t writeBlock(std::uint16_t count, FarPointer buffer);

// Offers at most the first 255 characters of text; what the driver has no
// room for is dropped.
void sendText(std::string_view text);

// Holds DTR low on the active port for milliseconds, then raises it again.
void dropDtrFor(std::uint32_t milliseconds);

// Drops DTR briefly on the active port when bit 7 of the status's high byte
// is set. Nothing in the tools calls it.
void quickDtrDrop();

} // namespace mvx
