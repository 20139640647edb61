// The FOSSIL operations: each loads the registers as the driver expects and reads its answer.
#include "fossil.h"

#include "fossil_driver.h"
#include "line_hooks.h"

#include <algorithm>
#include <span>

namespace mvx {

// Turns operations into calls of callDriver: small builders put the function number in AH, an
// argument in AL and a port in DX, and the answer is picked out of the registers that come back.
// Operations without a port parameter that concern the line use activePort, so fossilInit has to
// take a port first; until then they carry 255. Text and blocks travel through lineMemory(),
// because the driver reaches them by segment and offset.
std::uint8_t activePort = 255;

namespace {

// The port argument: p - 1 taken in 8 bits, high byte 0, so port 0 names 255.
std::uint16_t portArgument(std::uint8_t port) {
    return static_cast<std::uint8_t>(port - 1);
}

// Registers not set here stay 0, so a function that takes no argument gets AL = 0.
DriverRegisters request(std::uint8_t function, std::uint8_t al = 0) {
    DriverRegisters registers;
    registers.ax = wordOf(function, al);
    return registers;
}

DriverRegisters onPort(std::uint8_t function, std::uint16_t port, std::uint8_t al = 0) {
    DriverRegisters registers = request(function, al);
    registers.dx = port;
    return registers;
}

DriverRegisters onActive(std::uint8_t function, std::uint8_t al = 0) {
    return onPort(function, activePort, al);
}

std::uint8_t lowByte(std::uint16_t value) {
    return static_cast<std::uint8_t>(value & 0xFF);
}

std::uint16_t statusOfActive() {
    return callDriver(onActive(0x03)).ax;
}

// The buffer goes in ES:DI and the count in CX.
DriverRegisters blockCall(std::uint8_t function, std::uint16_t count, FarPointer buffer) {
    DriverRegisters registers = onActive(function);
    registers.cx = count;
    registers.es = buffer.segment;
    registers.di = buffer.offset;
    return registers;
}

// Here the offset goes in DX, not in DI as for a block; insert is 1 to add the routine and 0 to
// remove it.
DriverRegisters timerChainCall(std::uint8_t insert, FarPointer routine) {
    DriverRegisters registers = request(0x16, insert);
    registers.es = routine.segment;
    registers.dx = routine.offset;
    return registers;
}

} // namespace

// Port 1 goes out as DX = 0 and, once taken, leaves activePort at 0. With no driver the request
// 0x0400 comes back unchanged, which is not the signature, so the result is false. A failed call
// also forgets the port that was active before.
bool fossilInit(std::uint8_t port) {
    const bool taken = callDriver(onPort(0x04, portArgument(port))).ax == kDriverSignature;
    activePort = taken ? static_cast<std::uint8_t>(port - 1) : 255;
    return taken;
}

void fossilDeinit(std::uint8_t port) {
    callDriver(onPort(0x05, portArgument(port)));
    activePort = 255;
}

void transmitWait(std::uint8_t ch) {
    callDriver(onActive(0x01, ch));
}

std::uint8_t receiveWait() {
    return lowByte(callDriver(onActive(0x02)).ax);
}

// The bit lies in the high byte (0x0100), so the whole status word is tested.
bool dataAvailable() {
    return (statusOfActive() & kStatusInputWaiting) != 0;
}

bool carrierDetect() {
    return (statusOfActive() & kStatusCarrierDetect) != 0;
}

void setDtr(std::uint8_t port, std::uint8_t state) {
    callDriver(onPort(0x06, portArgument(port), state));
}

void flushOutput(std::uint8_t port) {
    callDriver(onPort(0x08, portArgument(port)));
}

void purgeOutput(std::uint8_t port) {
    callDriver(onPort(0x09, portArgument(port)));
}

void purgeInput(std::uint8_t port) {
    callDriver(onPort(0x0A, portArgument(port)));
}

std::uint8_t transmitNoWait(std::uint8_t ch) {
    return lowByte(callDriver(onActive(0x0B, ch)).ax);
}

// The whole word is returned: a FOSSIL driver answers 0xFFFF when nothing waits, which the low
// byte alone could not tell from character 0xFF.
std::uint16_t peekInput() {
    return callDriver(onActive(0x0C)).ax;
}

std::uint16_t keyReadNoWait() {
    return callDriver(request(0x0D)).ax;
}

std::uint16_t keyReadWait() {
    return callDriver(request(0x0E)).ax;
}

void setFlowControl(std::uint8_t mask) {
    callDriver(onActive(0x0F, mask));
}

std::uint16_t ctrlCheck(std::uint8_t port, std::uint8_t flags) {
    return callDriver(onPort(0x10, portArgument(port), flags)).ax;
}

std::uint16_t stopTransmitter(std::uint8_t port) {
    return ctrlCheck(port, 2);
}

void setCursor(std::uint8_t column, std::uint8_t row) {
    DriverRegisters registers = request(0x11);
    // The row goes in the high byte and the column in the low one: column 80, row 25 gives 0x184F.
    registers.dx =
        wordOf(static_cast<std::uint8_t>(row - 1), static_cast<std::uint8_t>(column - 1));
    callDriver(registers);
}

// Both values come from one answer, so they belong to the same moment; cursorColumn and cursorRow
// each ask separately.
void getCursor(std::uint8_t& column, std::uint8_t& row) {
    const DriverRegisters answer = callDriver(request(0x12));
    column = static_cast<std::uint8_t>(answer.dl() + 1);
    row = static_cast<std::uint8_t>(answer.dh() + 1);
}

std::uint8_t cursorColumn() {
    return static_cast<std::uint8_t>(callDriver(request(0x12)).dl() + 1);
}

std::uint8_t cursorRow() {
    return static_cast<std::uint8_t>(callDriver(request(0x12)).dh() + 1);
}

void ansiWrite(std::uint8_t ch) {
    callDriver(request(0x13, ch));
}

void setWatchdog(std::uint8_t state) {
    callDriver(onActive(0x14, state));
}

void biosWrite(std::uint8_t ch) {
    callDriver(request(0x15, ch));
}

std::uint8_t timerChainAdd(FarPointer routine) {
    return lowByte(callDriver(timerChainCall(1, routine)).ax);
}

std::uint8_t timerChainRemove(FarPointer routine) {
    return lowByte(callDriver(timerChainCall(0, routine)).ax);
}

void coldBoot() {
    callDriver(request(0x17, 0));
}

void warmBoot() {
    callDriver(request(0x17, 1));
}

std::uint16_t readBlock(std::uint16_t count, FarPointer buffer) {
    return callDriver(blockCall(0x18, count, buffer)).ax;
}

std::uint16_t writeBlock(std::uint16_t count, FarPointer buffer) {
    return callDriver(blockCall(0x19, count, buffer)).ax;
}

void sendText(std::string_view text) {
    // At most 255 bytes fit the layout: from offset 0x0000 they end at 0x00FE, below
    // kLayerInfoBlock at 0x0100.
    const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(text.data()),
                                              std::min<std::size_t>(text.size(), 255));
    // The copy must come before writeBlock, which passes only the address and the count.
    lineMemory().store(kLayerTextBuffer, bytes);
    writeBlock(static_cast<std::uint16_t>(bytes.size()), kLayerTextBuffer);
}

void dropDtrFor(std::uint32_t milliseconds) {
    // activePort + 1 in 8 bits names activePort itself to the driver, 255 too.
    const auto port = static_cast<std::uint8_t>(activePort + 1);
    setDtr(port, 0);
    // Blocks the caller through a replaceable hook while DTR is low; port was fixed beforehand, so
    // the raise reaches the line that was dropped.
    lineWait(milliseconds);
    setDtr(port, 1);
}

void quickDtrDrop() {
    if ((statusOfActive() & kStatusQuickDropBit) != 0)
        dropDtrFor(kQuickDtrDropMilliseconds);
}

} // namespace mvx
