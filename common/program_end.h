// Ending a tool: console output delivered, the terminal restored, then the exit status.
#pragma once

namespace mvx {

class Console;

// The console that endProgram and the stop report deliver through.
void setActiveConsole(Console* console);
Console* activeConsole();

// Replaces the final step of endProgram (std::exit by default); the test
// harness uses it to hand the screen back before the process goes.
using FinalExit = void (*)(int status);
void setFinalExit(FinalExit finalExit);

[[noreturn]] void endProgram(int status);

} // namespace mvx
