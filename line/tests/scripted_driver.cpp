// ScriptedDriver's recording and answering, and the installer that puts it in place.
#include "scripted_driver.h"

#include "fossil.h"
#include "line_hooks.h"

namespace mvx::test {

void ScriptedDriver::answerNext(std::uint8_t function, Answer answer) {
    queued_[function].push_back(std::move(answer));
}

void ScriptedDriver::answerNextAx(std::uint8_t function, std::uint16_t ax) {
    answerNext(function, [ax](DriverRegisters& registers, RealModeMemory&) { registers.ax = ax; });
}

void ScriptedDriver::answerAlways(std::uint8_t function, Answer answer) {
    standing_[function] = std::move(answer);
}

void ScriptedDriver::answerAlwaysAx(std::uint8_t function, std::uint16_t ax) {
    answerAlways(function,
                 [ax](DriverRegisters& registers, RealModeMemory&) { registers.ax = ax; });
}

void ScriptedDriver::interrupt14(DriverRegisters& registers, RealModeMemory& memory) {
    DriverCall call;
    // The registers are copied before the answer can change them, and copied again into answered
    // afterwards. The call joins the list last, so a running answer does not find its own call
    // there.
    call.sent = registers;
    if (registers.ah() == 0x19) {
        const auto bytes = memory.bytesAt(registers.esDi(), registers.cx);
        // The bytes are copied out now, because the caller may reuse that memory before a test
        // looks at them.
        call.offered.assign(bytes.begin(), bytes.end());
    }
    const std::uint8_t function = registers.ah();
    if (auto& queue = queued_[function]; !queue.empty()) {
        const Answer answer = std::move(queue.front());
        // A queued answer serves one call. Once the queue is empty, the standing answer takes
        // over.
        queue.pop_front();
        answer(registers, memory);
    } else if (const auto standing = standing_.find(function); standing != standing_.end()) {
        standing->second(registers, memory);
    }
    call.answered = registers;
    calls.push_back(std::move(call));
}

std::vector<std::uint8_t> ScriptedDriver::functions() const {
    std::vector<std::uint8_t> result;
    for (const DriverCall& call : calls)
        result.push_back(call.function());
    return result;
}

namespace {

void recordWait(std::uint32_t milliseconds) {
    InstalledDriver::waits().push_back(milliseconds);
}

} // namespace

// The driver in place is saved before it is replaced, so nested installers restore correctly when
// destroyed in reverse order.
InstalledDriver::InstalledDriver(FossilDriver* driver) : previous_(activeDriver) {
    activeDriver = driver;
    activePort = 255;
    lineWait = recordWait;
    // The list is shared by all installers, so it is emptied here to hold only the waits of the
    // newest one.
    waits().clear();
}

InstalledDriver::~InstalledDriver() {
    activeDriver = previous_;
    activePort = 255;
    lineWait = sleepMilliseconds;
}

std::vector<std::uint32_t>& InstalledDriver::waits() {
    // One static list, because recordWait is a free function with no InstalledDriver object to
    // write to.
    static std::vector<std::uint32_t> recorded;
    return recorded;
}

} // namespace mvx::test
