// LineEditor: the typed-line editing keys, fed one key at a time, echoing on a device.
#pragma once

#include "console_device.h"

#include <cstddef>
#include <string>

namespace mvx {

class LineEditor {
public:
    LineEditor(ConsoleDevice& device, std::string previousLine, std::size_t maxLength);

    // One key as ConsoleDevice::readKey gives it (0 then a scan code for
    // function and cursor keys; kEndOfInput ends the line as Enter does).
    void feed(int key);
    bool done() const { return done_; }
    const std::string& text() const { return text_; }

private:
    void append(char c);
    void removeLast();
    void bringBack(std::size_t count);

    ConsoleDevice& device_;
    std::string previous_;
    std::size_t maxLength_;
    std::string text_;
    bool done_ = false;
    bool scanCodeNext_ = false;
};

} // namespace mvx
