// ScriptedDriver: a stand-in serial driver that records every call and answers as told.
#pragma once

#include "fossil_driver.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <vector>

namespace mvx::test {

struct DriverCall {
    DriverRegisters sent;
    DriverRegisters answered;
    std::vector<std::uint8_t> offered; // the bytes at ES:DI for a block write (0x19)
    std::uint8_t function() const { return sent.ah(); }
};

// A function that the driver has no answer for comes back with the
// registers unchanged, as from no driver at all.
class ScriptedDriver : public FossilDriver {
public:
    using Answer = std::function<void(DriverRegisters&, RealModeMemory&)>;

    // Answers queued for one function are used once each, in order; after
    // them the standing answer, if any, answers every further call.
    void answerNext(std::uint8_t function, Answer answer);
    void answerNextAx(std::uint8_t function, std::uint16_t ax);
    void answerAlways(std::uint8_t function, Answer answer);
    void answerAlwaysAx(std::uint8_t function, std::uint16_t ax);

    void interrupt14(DriverRegisters& registers, RealModeMemory& memory) override;

    std::vector<std::uint8_t> functions() const;

    std::vector<DriverCall> calls;

private:
    std::map<std::uint8_t, std::deque<Answer>> queued_;
    std::map<std::uint8_t, Answer> standing_;
};

// Makes driver the active one for its lifetime, with activePort at 255 and
// the layer's waits recorded instead of slept.
class InstalledDriver {
public:
    explicit InstalledDriver(FossilDriver* driver);
    ~InstalledDriver();
    InstalledDriver(const InstalledDriver&) = delete;
    InstalledDriver& operator=(const InstalledDriver&) = delete;

    static std::vector<std::uint32_t>& waits();

private:
    FossilDriver* previous_;
};

} // namespace mvx::test
