// Ending a tool: the end of a program is an exception that the tool's main catches.
#pragma once

namespace mvx {

class Console;

// The console that endProgram and the stop report deliver through.
void setActiveConsole(Console* console);
Console* activeConsole();

// What endProgram throws. The tool's main catches it, puts the console back
// and returns the status, so that every destructor on the way out runs. It
// is not a std::exception: no handler meant for errors may take it.
struct ProgramEnd {
    int status;
};

// Delivers the active console's pending output and ends the program with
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
