// The fake serial port: each operation on the FakeLine it was opened on.
#include "fake_serial_port.h"

#include <algorithm>

namespace mvx::test {

namespace {

// Implements SerialPort over a FakeLine held by reference, so that a test can supply input, room
// and status and then look at what the driver did. Reads take bytes from the front of incoming,
// writes append to sent, and control operations leave a text in controls in the order they were
// called. FakeLines owns the lines, and its opener makes a port only for a line that already
// exists. A line must outlive its port, because the port's destructor still writes to it.
class FakeSerialPort final : public SerialPort {
public:
    explicit FakeSerialPort(FakeLine& line) : line_(line) {
        line_.open = true;
        ++line_.opens;
    }
    ~FakeSerialPort() override {
        line_.open = false;
        line_.controls.push_back("closed");
    }

    std::size_t bytesWaiting() const override { return line_.incoming.size(); }

    std::optional<std::uint8_t> readByte() override {
        if (line_.incoming.empty())
            return std::nullopt;
        const std::uint8_t byte = line_.incoming.front();
        line_.incoming.pop_front();
        return byte;
    }
    std::optional<std::uint8_t> readByteWaiting() override { return readByte(); }

    std::size_t read(std::span<std::uint8_t> bytes) override {
        // With 5 bytes waiting and a buffer of 3, 3 are copied and 2 stay for the next read.
        const std::size_t count = std::min(bytes.size(), line_.incoming.size());
        std::copy_n(line_.incoming.begin(), count, bytes.begin());
        line_.incoming.erase(line_.incoming.begin(),
                             line_.incoming.begin() + static_cast<std::ptrdiff_t>(count));
        return count;
    }

    std::size_t write(std::span<const std::uint8_t> bytes) override {
        const std::size_t count = std::min(bytes.size(), line_.room);
        line_.sent.insert(line_.sent.end(), bytes.begin(),
                          bytes.begin() + static_cast<std::ptrdiff_t>(count));
        // Room is used up across writes: with room 3, a write of 5 takes 3 and the next takes 0.
        line_.room -= count;
        return count;
    }
    // The far side makes room for it, however long that takes.
    void writeWaiting(std::uint8_t byte) override { line_.sent.push_back(byte); }

    void drainOutput() override { line_.controls.push_back("drain"); }
    void purgeInput() override {
        line_.incoming.clear();
        line_.controls.push_back("purge input");
    }
    void purgeOutput() override { line_.controls.push_back("purge output"); }

    std::optional<std::uint32_t> bitsPerSecond() const override { return line_.bitsPerSecond; }

    void setFlowControl(FlowControl flow) override {
        std::string kinds;
        // Each name brings its own leading space, so two kinds join as "flow control: XON/XOFF out
        // CTS/RTS".
        for (const auto& [on, name] :
             {std::pair{flow.xonXoffTransmit, " XON/XOFF out"}, std::pair{flow.ctsRts, " CTS/RTS"},
              std::pair{flow.xonXoffReceive, " XON/XOFF in"}})
            if (on)
                kinds += name;
        line_.controls.push_back("flow control:" + (kinds.empty() ? " none" : kinds));
    }
    void holdTransmitter(bool held) override {
        line_.controls.push_back(held ? "transmitter held" : "transmitter released");
    }
    void setDtr(bool raised) override { line_.controls.push_back(raised ? "DTR high" : "DTR low"); }
    LineStatus status() const override { return line_.status; }

private:
    FakeLine& line_;
};

} // namespace

FakeLine& FakeLines::operator[](std::uint16_t port) {
    // The first use of a number creates its line, which is what makes that port openable.
    std::unique_ptr<FakeLine>& line = lines_[port];
    if (line == nullptr)
        line = std::make_unique<FakeLine>();
    return *line;
}

SerialDriver::PortOpener FakeLines::opener() {
    return [this](std::uint16_t port) -> std::unique_ptr<SerialPort> {
        // Recorded before the lookup, so refused ports are listed too.
        asked.push_back(port);
        // find adds no entry, so asking for a port never makes it openable.
        const auto found = lines_.find(port);
        if (found == lines_.end())
            return nullptr;
        return std::make_unique<FakeSerialPort>(*found->second);
    };
}

} // namespace mvx::test
