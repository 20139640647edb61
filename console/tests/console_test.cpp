// The console over an in-memory screen: latched-status silence and the break key.
#include "break_key.h"
#include "console.h"
#include "io_status.h"
#include "memory_screen.h"
#include "screen_run.h"

#include <gtest/gtest.h>

namespace mvx {
namespace {

using test::runOnScreen;

// Drives a Console over a MemoryScreen whose constructor string is the keyboard input, then checks
// the screen's rows, cursor, colour and transcript. The I/O status is latched through free
// functions rather than through a Console, so a value left by one test would silence the writes of
// the next. This fixture therefore takes it before and after each of its tests. The break tests go
// through runOnScreen instead, because a break ends the program and the exit status has to be
// looked at afterwards.
class LatchedStatus : public ::testing::Test {
protected:
    void SetUp() override { takeIoStatus(); }
    void TearDown() override { takeIoStatus(); }
};

TEST_F(LatchedStatus, SilencesTextNumbersLineEndsAndLineReads) {
    // The keys are shared by three reads: the silenced line read takes none, readKey takes 't',
    // and the last readLine gets "yped" up to the CR.
    MemoryScreen screen("typed\rk");
    Console console(screen);
    console.write("shown");
    latchIoStatus(100);

    console.write("hidden");
    console.writeNumber(42);
    console.lineEnd();
    EXPECT_EQ(console.readLine(), "");
    EXPECT_EQ(IoStatus, 100) << "the status is kept through silenced operations";
    EXPECT_EQ(screen.rowText(1), "shown");
    // Five characters from column 1 leave the cursor at 6; hidden text or a silenced line end that
    // still moved it would show here.
    EXPECT_EQ(screen.cursorColumn(), 6);
    EXPECT_EQ(screen.cursorRow(), 1);
    EXPECT_EQ(screen.transcript(), "shown");

    // Not affected: colours, the cursor, clearing and single keys.
    console.setColour(colour::kYellow);
    EXPECT_EQ(screen.colour(), colour::kYellow);
    console.moveCursor(3, 4);
    EXPECT_EQ(console.cursorColumn(), 3);
    EXPECT_EQ(console.cursorRow(), 4);
    EXPECT_EQ(console.readKey(), 't') << "the silenced line read took no keys";
    console.clearScreen();
    EXPECT_EQ(screen.rowText(1), "");
    EXPECT_EQ(console.cursorRow(), 1);

    // Taking the status returns 100 and also clears it, which is what lets the writes below
    // through.
    EXPECT_EQ(takeIoStatus(), 100);
    console.write("back");
    console.writeNumber(-7);
    EXPECT_EQ(screen.rowText(1), "back-7");
    EXPECT_EQ(console.readLine(), "yped");
}

TEST_F(LatchedStatus, NumbersAreDecimalWithoutPadding) {
    MemoryScreen screen;
    Console console(screen);
    for (long n : {0L, 7L, -1L, 32767L, -32768L}) {
        console.writeNumber(n);
        // The bar directly after each number would expose any padding on either side.
        console.write("|");
    }
    EXPECT_EQ(screen.rowText(1), "0|7|-1|32767|-32768|");
}

TEST(ConsoleKeys, EndOfInputReadsAsEnterAndEndsALine) {
    MemoryScreen screen("ab");
    Console console(screen);
    EXPECT_EQ(console.readKey(), 'a');
    EXPECT_EQ(console.readKey(), 'b');
    EXPECT_EQ(console.readKey(), kEnterKey);
    EXPECT_EQ(console.readLine(), "");
}

TEST(ConsoleKeys, LineReadRemembersTheLineBefore) {
    // \x06 brings back "first", the backspace removes its 't', and CR ends the line as "firs".
    MemoryScreen screen("first\r\x06\b\r");
    Console console(screen);
    EXPECT_EQ(console.readLine(), "first");
    EXPECT_EQ(console.readLine(), "firs");
}

TEST(BreakKey, CtrlCAtALineReadShowsCaretCAndEnds255) {
    // The "zz" after the break must never be echoed, so row 1 stops at "ab^C".
    const auto run = runOnScreen("ab\x03zz\r", [](Console& console) {
        console.write("Proceed? ");
        console.readLine();
        console.write("not reached");
        return 0;
    });
    EXPECT_EQ(run.exitStatus, 255);
    EXPECT_EQ(run.row(1), "Proceed? ab^C");
    EXPECT_EQ(run.row(2), "");
    EXPECT_EQ(run.cursorColumn, 1);
    EXPECT_EQ(run.cursorRow, 2);
}

TEST(BreakKey, CtrlCAsASingleKeyEnds255) {
    const auto run = runOnScreen("\x03", [](Console& console) {
        console.readKey();
        console.write("not reached");
        return 0;
    });
    EXPECT_EQ(run.exitStatus, 255);
    EXPECT_EQ(run.transcript, "^C\n");
}

TEST(BreakKey, PendingBreakActsAtTheNextWriteEvenWhenSilenced) {
    const auto run = runOnScreen("", [](Console& console) {
        console.write("1");
        latchIoStatus(5);
        requestBreak();
        // The break is acted on before the latched status drops the text: "^C" appears although
        // "2" would have been silenced.
        console.write("2");
        return 0;
    });
    EXPECT_EQ(run.exitStatus, 255);
    EXPECT_EQ(run.transcript, "1^C\n");
}

TEST(BreakKey, HeldBreakWaitsUntilReleasedAndChecked) {
    const auto run = runOnScreen("", [](Console& console) {
        holdBreak(true);
        requestBreak();
        console.write("during ");
        console.lineEnd();
        holdBreak(false);
        // The request made while held is kept, not lost, so this check still finds it after the
        // release.
        console.checkBreak();
        console.write("not reached");
        return 0;
    });
    EXPECT_EQ(run.exitStatus, 255);
    EXPECT_EQ(run.transcript, "during \n^C\n");
}

TEST(BreakKey, ColourAndCursorDoNotActOnTheBreak) {
    const auto run = runOnScreen("", [](Console& console) {
        requestBreak();
        console.setColour(colour::kCyan);
        console.moveCursor(5, 3);
        console.clearScreen();
        // Clearing homes the cursor, so it is placed again; "^C" then starts at column 5, after
        // four blanks, in the cyan set before the clear.
        console.moveCursor(5, 3);
        console.write("x");
        return 0;
    });
    EXPECT_EQ(run.exitStatus, 255);
    EXPECT_EQ(run.row(3), "    ^C");
    EXPECT_EQ(run.colourAt(5, 3), colour::kCyan);
}

} // namespace
} // namespace mvx
