// The line hooks, hang-up and the driver's identification text.
#include "line_hooks.h"

#include "byte_fields.h"
#include "fossil.h"
#include "fossil_driver.h"

#include <chrono>
#include <thread>

namespace mvx {

ReceiveCharRoutine receiveCharHook = nullptr;
DriverInfoRoutine driverInfoHook = nullptr;
HangUpRoutine hangUpHook = nullptr;

void sleepMilliseconds(std::uint32_t milliseconds) {
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

WaitRoutine lineWait = sleepMilliseconds;

void bindLineHooks() {
    receiveCharHook = receiveWait;
    driverInfoHook = driverInfoText;
    hangUpHook = hangUp;
}

void hangUp() {
    if (!carrierDetect())
        return;
    dropDtrFor(kHangUpMilliseconds);
    if (carrierDetect())
        sendText("+++");
}

namespace {

constexpr std::uint16_t kInfoBlockSize = 19;
constexpr std::size_t kTextPointerOffset = 4;
constexpr std::size_t kTextLimit = 255;

} // namespace

std::string driverInfoText(std::uint8_t port) {
    RealModeMemory& memory = lineMemory();
    // The text address is followed only when the driver says it filled the
    // block at least as far as the address (a count no larger than the block),
    // and the address is not null: the block starts zeroed, so a driver that
    // answers without writing it, or no driver at all, leaves nothing to follow.
    const auto block = memory.bytesAt(kLayerInfoBlock, kInfoBlockSize);
    std::fill(block.begin(), block.end(), std::uint8_t{0});

    DriverRegisters registers;
    registers.ax = wordOf(0x1B, 0);
    registers.cx = kInfoBlockSize;
    registers.dx = static_cast<std::uint8_t>(port - 1);
    registers.es = kLayerInfoBlock.segment;
    registers.di = kLayerInfoBlock.offset;
    const std::uint16_t moved = callDriver(registers).ax;
    if (moved < kTextPointerOffset + 4 || moved > kInfoBlockSize)
        return {};

    const FarPointer text{static_cast<std::uint16_t>(readInt16(block, kTextPointerOffset + 2)),
                          static_cast<std::uint16_t>(readInt16(block, kTextPointerOffset))};
    if (text.isNull())
        return {};

    std::string result;
    for (std::uint32_t at = text.linear();; ++at) {
        const auto byte = memory.byteAt(at);
        if (!byte || *byte == 0)
            break;
        if (result.size() < kTextLimit)
            result.push_back(static_cast<char>(*byte));
    }
    return result;
}

} // namespace mvx
