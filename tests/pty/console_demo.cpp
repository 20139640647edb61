// A small console program for the terminal harness's tests: colours, code page 437, cursor
// moves, line input, raw keys and a pass that only the break key ends.
#include "break_key.h"
#include "console.h"
#include "host_console.h"
#include "program_end.h"

#include <cstdlib>
#include <string>

namespace {

int screen(mvx::Console& console) {
    console.clearScreen();
    for (int pc = 0; pc < 16; ++pc) {
        console.setColour(pc);
        console.write("X");
    }
    console.lineEnd();
    console.setColour(14);
    console.write("\xFE \x82");
    console.lineEnd();
    console.setColour(7);
    console.write("abcdef");
    console.moveCursor(3, console.cursorRow());
    console.write("Z");
    const int row = console.cursorRow();
    console.moveCursor(10, 12);
    console.write("@");
    console.moveCursor(1, row + 1);
    for (const char* prompt : {"Name: ", "Again: "}) {
        console.setColour(3);
        console.write(prompt);
        const std::string text = console.readLine();
        console.setColour(13);
        console.write("[" + text + "]");
        console.lineEnd();
    }
    return 0;
}

int keys(mvx::Console& console) {
    console.write("keys:");
    console.lineEnd();
    while (true) {
        const int key = console.readKey();
        console.write("key ");
        console.writeNumber(key);
        console.lineEnd();
        if (key == 'q')
            return 7;
    }
}

int pass(mvx::Console& console) {
    console.setColour(14);
    console.write("Counting: ");
    console.setColour(13);
    for (long n = 1; n < 2000000000L; ++n) {
        const int column = console.cursorColumn();
        console.writeNumber(n);
        console.write("  ");
        console.moveCursor(column, console.cursorRow());
    }
    return 0;
}

int crash(mvx::Console& console) {
    console.setColour(4);
    console.write("boom");
    console.flush();
    std::abort();
}

} // namespace

int main(int argc, char** argv) {
    mvx::installBreakHandler();
    auto device = mvx::openHostConsole();
    mvx::Console console(*device);
    const std::string mode = argc > 1 ? argv[1] : "screen";
    if (mode == "keys")
        mvx::endProgram(keys(console));
    if (mode == "pass")
        mvx::endProgram(pass(console));
    if (mode == "abort")
        mvx::endProgram(crash(console));
    mvx::endProgram(screen(console));
}
