// The tools' console: latched-status silence, the break key, and line input.
#include "console.h"

#include "break_key.h"
#include "io_status.h"
#include "line_editor.h"
#include "output_loss.h"
#include "program_end.h"

namespace mvx {

// Stands between the tools and a ConsoleDevice. A text write first acts on a pending break, then
// does nothing if IoStatus is set, and afterwards may latch lost output, which silences the writes
// that follow. The object is registered as the program's output until its destructor.
Console::Console(ConsoleDevice& device) : device_(device) {
    setProgramOutput(this);
}

Console::~Console() {
    // Another console may have registered since; its registration must stay.
    if (programOutput() == this)
        setProgramOutput(nullptr);
}

void Console::deliverPending() {
    device_.flush();
}

void Console::writeReport(std::string_view line) {
    // Goes straight to the device, so a report appears even while IoStatus silences ordinary
    // writes.
    device_.flush();
    device_.startOwnLine();
    device_.writeChars(line);
    device_.lineEnd();
}

bool Console::silenced() const {
    return IoStatus != 0;
}

void Console::latchLostOutput() {
    // A reader that went away wants no more: the screen is not failing, and
    // the run goes on to its end (74), as every tool's does.
    const OutputLoss& loss = outputLoss();
    if (failOnLostOutput_ && loss.lost && !loss.readerGone && IoStatus == 0)
        latchIoStatus(loss.code);
}

void Console::actOnBreak() {
    if (!endingPending() || breakHeld())
        return;
    // Only the break is shown, as the break key always was; another signal
    // ends with the status it asks for and nothing more on the screen.
    const int status = endingStatus();
    if (status == kBreakExitStatus) {
        device_.startOwnLine();
        device_.writeChars("^C");
        device_.lineEnd();
    }
    endProgram(status);
}

void Console::clearScreen() {
    device_.clearScreen();
}

void Console::setColour(int pcColour) {
    device_.setColour(pcColour & 0x0F);
}

void Console::write(std::string_view cp437) {
    actOnBreak();
    if (silenced())
        return;
    device_.writeChars(cp437);
    latchLostOutput();
}

void Console::writeNumber(long value) {
    actOnBreak();
    if (silenced())
        return;
    device_.writeChars(std::to_string(value));
    latchLostOutput();
}

void Console::lineEnd() {
    actOnBreak();
    if (silenced())
        return;
    device_.lineEnd();
    latchLostOutput();
}

int Console::cursorColumn() {
    return device_.cursorColumn();
}
int Console::cursorRow() {
    return device_.cursorRow();
}
void Console::moveCursor(int column, int row) {
    device_.moveCursor(column, row);
}

int Console::readKey() {
    actOnBreak();
    device_.flush();
    const int key = device_.readKey();
    if (key == kBreakKey)
        requestBreak();
    // The second check lets a Ctrl-C just read end the program before the tool sees the key.
    actOnBreak();
    return key == kEndOfInput ? kEnterKey : key;
}

std::string Console::readLine(std::size_t maxLength) {
    actOnBreak();
    if (silenced())
        return {};
    device_.flush();
    // The default of 255 is cut to 126 here.
    LineEditor editor(device_, previousLine_, std::min(maxLength, kMaxTypedLine));
    while (!editor.done()) {
        const int key = device_.readKey();
        if (key == kBreakKey)
            requestBreak();
        // While a break is held this returns, and the editor is fed the break key like any other.
        actOnBreak();
        editor.feed(key);
        device_.flush();
    }
    previousLine_ = editor.text();
    return editor.text();
}

void Console::flush() {
    actOnBreak();
    device_.flush();
    latchLostOutput();
}

} // namespace mvx
