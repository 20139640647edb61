// Ending a tool: the end of a program is an exception that the tool's main catches.
#pragma once

#include <string_view>

namespace mvx {

// Where the end of a program and a stop report write: the program's console
// once it has one. The console sits above this layer and registers itself, so
// that the layers below can end a program without knowing the console.
class ProgramOutput {
public:
    // Delivers whatever output is still pending.
    virtual void deliverPending() = 0;
    // Delivers what is pending, then shows line where the output stands and
    // ends it.
    virtual void writeReport(std::string_view line) = 0;

protected:
    ~ProgramOutput() = default;
};

// The output that endProgram and the stop report deliver through.
void setProgramOutput(ProgramOutput* output);
ProgramOutput* programOutput();

// What endProgram throws. The tool's main catches it, puts the console back
// and returns the status, so that every destructor on the way out runs. It
// is not a std::exception: no handler meant for errors may take it.
struct ProgramEnd {
    int status;
};

// Delivers the program output's pending output and ends the program with
// status, by throwing ProgramEnd.
[[noreturn]] void endProgram(int status);

// body's result, or the status of a program end inside it.
template <class Body> int statusOf(Body&& body) {
    try {
        return body();
    } catch (const ProgramEnd& end) {
        return end.status;
    }
}

} // namespace mvx
