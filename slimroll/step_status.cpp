// Taking the status after each step of a run, and the failure line.
#include "step_status.h"

#include "console.h"
#include "dos_error.h"
#include "io_status.h"

#include <cstdio>

namespace mvx {

bool stepSucceeded(StepFailure& failure, const char* verb, const std::string& file) {
    const std::uint16_t code = takeIoStatus();
    if (code == 0)
        return true;
    failure.verb = verb;
    failure.file = file;
    failure.code = code;
    return false;
}

namespace {
bool scriptsTold = false;
} // namespace

void tellScripts(bool on) {
    scriptsTold = on;
}

void tellScript(Console& console, const std::string& text) {
    // The screen's pending output first, so the two streams read in order.
    console.flush();
    std::fprintf(stderr, "slimroll: %s\n", text.c_str());
    std::fflush(stderr);
}

void reportToScript(Console& console, const std::string& text) {
    console.flush();
    std::fprintf(stdout, "%s\n", text.c_str());
    std::fflush(stdout);
}

void reportLine(Console& console, const std::string& text) {
    if (scriptsTold)
        tellScript(console, text);
    // Whatever went before is taken: a latched code would silence the line.
    takeIoStatus();
    if (console.cursorColumn() != 1)
        console.lineEnd();
    console.setColour(colour::White);
    console.write(text);
    console.lineEnd();
}

void reportFailure(Console& console, const StepFailure& failure, const char* consequence) {
    std::string text = "Cannot " + failure.verb + " " + failure.file + ": " +
                       dos::describeCode(failure.code) + " (DOS error " +
                       std::to_string(failure.code) + "). " + consequence;
    reportLine(console, text);
}

} // namespace mvx
