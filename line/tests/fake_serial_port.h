// FakeLines: serial ports in memory for the host driver, whose lines the test holds and watches.
#pragma once

#include "serial_driver.h"
#include "serial_port.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace mvx::test {

// The far side of a fake port and what the port reports. Its far side sends nothing on its own:
// a read that waits for a byte when none is there gets nothing, as from a line that is gone.
struct FakeLine {
    std::deque<std::uint8_t> incoming; // arrived and not yet read
    std::vector<std::uint8_t> sent;    // written by the port, in order
    std::size_t room = SIZE_MAX;       // how many more bytes a write takes at once
    LineStatus status;
    std::optional<std::uint32_t> bitsPerSecond = 2400;
    // What else was done to the port, in order: "DTR low", "drain", "closed", ...
    std::vector<std::string> controls;
    bool open = false;
    int opens = 0;
};

// The lines of a driver's ports, by port number (0 = first port); a port without one cannot be
// opened.
class FakeLines {
public:
    FakeLine& operator[](std::uint16_t port);

    // Opens a fake port on the port's line, records the number asked for.
    SerialDriver::PortOpener opener();

    std::vector<std::uint16_t> asked;

private:
    std::map<std::uint16_t, std::unique_ptr<FakeLine>> lines_;
};

} // namespace mvx::test
