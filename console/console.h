// Console: the screen and keyboard as the tools use them, over a ConsoleDevice.
//
// While IoStatus holds a code, writing a text, a number or a line end, and
// reading a line, do nothing at all (a line read then gives an empty text).
// Clearing, colours, the cursor and single keys are not affected. A pending
// break shows "^C" and a line end at the next read or write and ends the
// program with status 255.
#pragma once

#include "console_device.h"
#include "program_end.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace mvx {

inline constexpr int kBreakExitStatus = 255;
inline constexpr std::size_t kMaxTypedLine = 126;

class Console : private ProgramOutput {
public:
    // The console becomes the program's active one (see program_end.h).
    explicit Console(ConsoleDevice& device);
    ~Console();
    Console(const Console&) = delete;
    Console& operator=(const Console&) = delete;

    void clearScreen();
    void setColour(int pcColour);
    void write(std::string_view cp437);
    void writeNumber(long value);
    void lineEnd();
    int cursorColumn();
    int cursorRow();
    void moveCursor(int column, int row);
    // One key without echo; end of input reads as Enter.
    int readKey();
    // One line with echo and the line-editing keys; at most maxLength
    // characters are kept. End of input ends the line as Enter does.
    std::string readLine(std::size_t maxLength = 255);
    void flush();
    // From now on a screen write that is lost (a full disk behind a
    // redirection) latches its code as a failed text operation, for a tool
    // whose every console operation is checked. Otherwise lost output is
    // only noted (output_loss.h) and the run goes on.
    void failOnLostOutput(bool on) { failOnLostOutput_ = on; }
    // Acts on a pending break now (shows "^C" and a line end, ends the
    // program with 255) unless the break is held; for a tool that has just
    // released a held break and wants it taken there rather than at its next
    // console operation.
    void checkBreak() { actOnBreak(); }

    ConsoleDevice& device() { return device_; }

private:
    void deliverPending() override;
    void writeReport(std::string_view line) override;
    bool silenced() const;
    void actOnBreak();
    void latchLostOutput();

    ConsoleDevice& device_;
    std::string previousLine_;
    bool failOnLostOutput_ = false;
};

} // namespace mvx
