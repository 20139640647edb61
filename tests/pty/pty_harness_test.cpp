// The console on a real pseudo-terminal, through the harness: what a terminal shows, keys typed,
// the break key, and the terminal left as it was found.
#include "pty_run.h"

#include <gtest/gtest.h>

#include <regex>

#include <csignal>

namespace mvx::test {
namespace {

const std::string kDemo = builtProgram("pty_console_demo");

PtyRun demo(const std::string& mode, const std::vector<PtyStep>& steps,
            const std::vector<std::string>& env = {}) {
    return runOnPty(kDemo, {mode}, "", env, steps);
}

TEST(PtyConsole, ColoursCodePageCursorAndLines) {
    const PtyRun run =
        demo("screen", {PtyStep::type("Name: ", "hello\r"), PtyStep::type("Again: ", "\x06!\r")});
    ASSERT_FALSE(run.timedOut) << run.screen();
    EXPECT_EQ(run.exitStatus, 0);
    EXPECT_EQ(run.row(1), "XXXXXXXXXXXXXXXX");
    for (int pc = 0; pc < 16; ++pc) {
        SCOPED_TRACE(pc);
        EXPECT_EQ(run.colourAt(pc + 1, 1), pc);
    }
    EXPECT_EQ(run.row(2), "\u25A0 \u00E9");
    EXPECT_EQ(run.colourAt(1, 2), 14);
    EXPECT_EQ(run.row(3), "abZdef");
    EXPECT_EQ(run.row(4), "Name: hello");
    EXPECT_EQ(run.colourAt(1, 4), 3);
    EXPECT_EQ(run.colourAt(7, 4), 3) << "the echo is in the prompt's colour";
    EXPECT_EQ(run.row(5), "[hello]");
    EXPECT_EQ(run.colourAt(1, 5), 13);
    EXPECT_EQ(run.row(6), "Again: hello!");
    EXPECT_EQ(run.row(7), "[hello!]");
    EXPECT_EQ(run.row(12), "         @");
    EXPECT_EQ(run.colourAt(10, 12), 7);
    EXPECT_EQ(run.colourAt(1, 12), kTerminalColour) << "clearing sets no colour of its own";
    EXPECT_EQ(run.cursorColumn, 1);
    EXPECT_EQ(run.cursorRow, 8);
    EXPECT_TRUE(run.modesRestored);
    EXPECT_TRUE(run.colourRestored);
}

TEST(PtyConsole, LineEditingKeysOnARealTerminal) {
    const PtyRun run = demo("screen", {
                                          PtyStep::type("Name: ", "abcx\b\x7f\x13"
                                                                  "Z\r"),
                                          // Esc, in a read of its own, clears the line
                                          // (the row then holds blanks where "junk" stood);
                                          // then right arrow and Ctrl-D bring back the old one.
                                          PtyStep::type("Again: ", "junk"),
                                          PtyStep::type("Again: junk", "\x1b"),
                                          PtyStep::type("Again:     ", "\x1b[C\x04!\r"),
                                      });
    ASSERT_FALSE(run.timedOut) << run.screen();
    EXPECT_EQ(run.exitStatus, 0);
    EXPECT_EQ(run.row(4), "Name: aZ");
    EXPECT_EQ(run.row(5), "[aZ]");
    EXPECT_EQ(run.row(6), "Again: aZ!");
    EXPECT_EQ(run.row(7), "[aZ!]");
}

TEST(PtyConsole, KeysArriveAsPcCodes) {
    const PtyRun run = demo("keys", {
                                        PtyStep::type("keys:", "\x1b[A"),
                                        PtyStep::type("key 72", "\x1bOP"),
                                        PtyStep::type("key 59", "\x1b"),
                                        PtyStep::type("key 27", "\xC3\xA9"),
                                        PtyStep::type("key 130", "\x13q"),
                                    });
    ASSERT_FALSE(run.timedOut) << run.screen();
    EXPECT_EQ(run.exitStatus, 7);
    const std::vector<std::string> expected = {"keys:",  "key 0",   "key 72", "key 0",  "key 59",
                                               "key 27", "key 130", "key 19", "key 113"};
    for (std::size_t r = 0; r < expected.size(); ++r)
        EXPECT_EQ(run.row(static_cast<int>(r + 1)), expected[r]);
    EXPECT_TRUE(run.modesRestored);
}

TEST(PtyConsole, BreakKeyAtAPrompt) {
    // Typed Ctrl-C, and SIGINT sent from outside while the read is blocked.
    const std::vector<std::pair<const char*, PtyStep>> cases = {
        {"typed", PtyStep::type("Name: ab", "\x03")},
        {"signal", PtyStep::raise("Name: ab", SIGINT)},
    };
    for (const auto& [name, step] : cases) {
        SCOPED_TRACE(name);
        const PtyRun run = demo("screen", {PtyStep::type("Name: ", "ab"), step});
        ASSERT_FALSE(run.timedOut) << run.screen();
        EXPECT_EQ(run.exitStatus, 255);
        EXPECT_EQ(run.row(4), "Name: ab^C");
        EXPECT_EQ(run.row(5), "");
        EXPECT_EQ(run.cursorColumn, 1);
        EXPECT_EQ(run.cursorRow, 5);
        EXPECT_TRUE(run.modesRestored);
        EXPECT_TRUE(run.colourRestored);
    }
}

TEST(PtyConsole, BreakKeyDuringAPassThatReadsNothing) {
    const PtyRun run = demo("pass", {PtyStep::type("Counting: ", "\x03")});
    ASSERT_FALSE(run.timedOut) << run.screen();
    EXPECT_EQ(run.exitStatus, 255);
    // The break shows at the next write: over the number when it comes before
    // one, behind it when it comes between the number and its spaces.
    EXPECT_TRUE(std::regex_match(run.row(1), std::regex("Counting: [0-9]*\\^C[0-9 ]*")))
        << run.row(1);
    EXPECT_EQ(run.cursorRow, 2);
    EXPECT_TRUE(run.modesRestored);
    EXPECT_TRUE(run.colourRestored);
}

TEST(PtyConsole, TerminalRestoredWhenKilledOrCrashing) {
    const PtyRun term = demo("screen", {PtyStep::raise("Name: ", SIGTERM)});
    ASSERT_FALSE(term.timedOut) << term.screen();
    EXPECT_EQ(term.exitStatus, 128 + SIGTERM);
    EXPECT_TRUE(term.modesRestored);
    EXPECT_TRUE(term.colourRestored);

    const PtyRun crash = demo("abort", {});
    ASSERT_FALSE(crash.timedOut) << crash.screen();
    EXPECT_EQ(crash.exitStatus, 128 + SIGABRT);
    EXPECT_EQ(crash.row(1), "boom");
    EXPECT_TRUE(crash.modesRestored);
    EXPECT_TRUE(crash.colourRestored);
}

TEST(PtyConsole, NoSequencesWithoutColourSupport) {
    for (const char* setting : {"NO_COLOR=1", "TERM=dumb", "TERM"}) {
        SCOPED_TRACE(setting);
        const PtyRun run = demo(
            "screen", {PtyStep::type("Name: ", "hi\r"), PtyStep::type("Again: ", "\r")}, {setting});
        ASSERT_FALSE(run.timedOut) << run.screen();
        EXPECT_EQ(run.exitStatus, 0);
        EXPECT_EQ(run.out.find('\x1b'), std::string::npos);
        EXPECT_EQ(run.colourAt(1, 1), kTerminalColour);
        EXPECT_NE(run.screen().find("Name: hi\n[hi]\n"), std::string::npos) << run.screen();
        EXPECT_TRUE(run.modesRestored) << "keys are still read raw";
    }
    // An empty NO_COLOR does not count.
    const PtyRun run = demo(
        "screen", {PtyStep::type("Name: ", "\r"), PtyStep::type("Again: ", "\r")}, {"NO_COLOR="});
    EXPECT_NE(run.out.find("\x1b["), std::string::npos);
}

// Ctrl-Z at a typed prompt stops the job with the terminal as it was found;
// "fg" typed to the shell is dropped, and the prompt comes back as it stood,
// in its colour, its answer still being typed. Continued in the background,
// the job stops again as it asks for the terminal, leaving it untouched.
TEST(PtyConsole, SuspendKeyGivesTheTerminalBackUntilTheJobIsContinued) {
    const struct {
        const char* name;
        const char* setting;
        int promptRow; // a plain screen cannot go back up to row 4 for the prompt
        bool backgroundFirst;
    } cases[] = {
        {"colour", "TERM=xterm", 4, false},
        {"plain", "NO_COLOR=1", 5, false},
        {"bg, then fg", "TERM=xterm", 4, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<PtyStep> steps = {
            PtyStep::type("Name: ", "ab"),
            PtyStep::type("Name: ab", "\x1a"),
            PtyStep::awaitStop(),
        };
        if (c.backgroundFirst)
            steps.insert(steps.end(), {PtyStep::background(), PtyStep::awaitStop()});
        const int again = c.promptRow + 1;
        steps.insert(steps.end(), {
                                      PtyStep::type("", "fg\r"),
                                      PtyStep::foreground("Name: abfg"),
                                      PtyStep::noteModes("Name: ab").onRow(again),
                                      PtyStep::type("", "c\r"),
                                      PtyStep::type("Again: ", "\r"),
                                  });
        const PtyRun run = demo("screen", steps, {c.setting});
        ASSERT_FALSE(run.timedOut) << run.screen();
        EXPECT_EQ(run.exitStatus, 0);
        ASSERT_EQ(run.stops.size(), c.backgroundFirst ? 2u : 1u);
        EXPECT_EQ(run.stops[0].signal, SIGTSTP);
        for (const PtyStop& stop : run.stops)
            EXPECT_TRUE(stop.modes.asFound);
        if (c.backgroundFirst) {
            EXPECT_EQ(run.stops[1].signal, SIGTTOU);
            EXPECT_EQ(run.stops[1].written, run.stops[0].written)
                << "nothing is written from the background";
        }
        ASSERT_EQ(run.notedModes.size(), 1u);
        EXPECT_TRUE(run.notedModes[0].raw);
        EXPECT_EQ(run.row(c.promptRow), "Name: abfg") << run.screen();
        EXPECT_EQ(run.row(again), "Name: abc");
        EXPECT_EQ(run.row(again + 1), "[abc]") << "what was typed while stopped is no answer";
        if (std::string(c.setting) == "TERM=xterm") {
            EXPECT_EQ(run.colourAt(9, c.promptRow), kTerminalColour) << "the colour was put back";
            for (const int column : {1, 7, 9})
                EXPECT_EQ(run.colourAt(column, again), 3) << column;
        } else {
            EXPECT_EQ(run.out.find('\x1b'), std::string::npos);
        }
        EXPECT_TRUE(run.modesRestored);
        EXPECT_TRUE(run.colourRestored);
    }
}

TEST(PtyConsole, NarrowTerminalWrapsTheEcho) {
    PtyOptions narrow;
    narrow.columns = 10;
    const PtyRun run =
        runOnPty(kDemo, {"screen"}, "", {},
                 {PtyStep::type("Name: ", "abcdefg"), PtyStep::type("efg", "\b\b\b\bX\r"),
                  PtyStep::type("Again: ", "\r")},
                 narrow);
    ASSERT_FALSE(run.timedOut) << run.screen();
    // The sixteen X of the first line take two rows here.
    EXPECT_EQ(run.row(1), "XXXXXXXXXX");
    EXPECT_EQ(run.row(2), "XXXXXX");
    EXPECT_EQ(run.row(5), "Name: abcX") << run.screen();
    // "efg" had wrapped onto row 6; Backspace went back over the wrap, and
    // the line end after the full row starts row 6 again.
    EXPECT_EQ(run.row(6), "[abcX]");
    EXPECT_EQ(run.exitStatus, 0);
}

} // namespace
} // namespace mvx::test
