// A small console program for the terminal harness's tests: colours, code page 437, cursor
// moves, line input, raw keys and a pass that only the break key ends.
#include "console.h"
#include "run.h"
#include "tool_main.h"

#include <cstdlib>
#include <string>

namespace {

// Gives the terminal tests a program with known output, driven entirely through the Console it is
// handed. The first operand picks a mode in run, and that mode's return value goes back to the
// tool's main as the result. This default mode draws fixed rows and then asks two questions, while
// the others echo key codes, count without reading, or abort. Tests compare exact rows, columns
// and colours, so the order of writes, colour changes and cursor moves matters.
int screen(mvx::Console& console) {
    console.clearScreen();
    // Colour pc lands in column pc + 1, so colour 0 is in column 1 and colour 15 in column 16.
    for (int pc = 0; pc < 16; ++pc) {
        console.setColour(pc);
        console.write("X");
    }
    console.lineEnd();
    console.setColour(14);
    // Two code page 437 bytes, a filled square and an accented e, which a UTF-8 terminal must
    // receive translated.
    console.write("\xFE \x82");
    console.lineEnd();
    console.setColour(7);
    console.write("abcdef");
    // Column 3 holds the "c", so the row ends up as "abZdef".
    console.moveCursor(3, console.cursorRow());
    console.write("Z");
    // Remembered before the jump to row 12; the prompts continue on the row below it, not below
    // the "@".
    const int row = console.cursorRow();
    console.moveCursor(10, 12);
    console.write("@");
    console.moveCursor(1, row + 1);
    // Asked twice so that the second answer can make use of the first, as when a key recalls the
    // old line.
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

// Prints one line for each code readKey returns, so a key delivered as two codes, such as 0 and
// then 72, takes two lines. Only "q" ends it, with 7 to tell this ending from an ordinary 0.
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
    // Endless: only the break ends it, however fast the machine counts.
    for (long n = 1;; n = n < 999999999L ? n + 1 : 1) {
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
    // abort flushes nothing, so the text must be sent out before it.
    console.flush();
    std::abort();
}

int run(mvx::program::Run& run) {
    mvx::Console& console = run.console();
    const mvx::program::ToolOptions& options = run.options();
    const std::string mode = options.operands.empty() ? "screen" : options.operands.front();
    if (mode == "keys")
        return keys(console);
    if (mode == "pass")
        return pass(console);
    if (mode == "abort")
        return crash(console);
    return screen(console);
}

} // namespace

// Through the tools' own main, so that its endings are the ones a tool has.
int main(int argc, char** argv) {
    static const mvx::program::Tool kDemo{
        .name = "pty_console_demo",
        .title = "DEMO",
        .run = run,
        .operands = "[MODE]",
        .description = "A console demo for the terminal tests.\n",
    };
    return mvx::program::runProgram(kDemo, argc, argv);
}
