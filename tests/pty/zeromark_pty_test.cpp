// ZEROMARK end to end on a pseudo-terminal: every row of its screens with colours, the cursor,
// the exit status, the break key at the prompt and during the pass, and its use from a script.
#include "console_device.h"
#include "program_gate.h"
#include "program_run.h"
#include "pty_run.h"
#include "temp_folder.h"
#include "user_record.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <regex>
#include <unistd.h>

namespace mvx::test {
namespace {

constexpr std::size_t kRecord = UserRecord::kSize;
const std::string kZeromark = builtProgram("zeromark");

// A USERS of `records` records, patterned (a block of 257 differing records
// repeated), every record's read marks never all zero, so a rewrite shows.
Bytes makeUsers(std::size_t records, std::size_t tail = 0) {
    // The pattern repeats after 257 records, so record 0 equals record 257 before the marks are
    // set. Data moved by a distance that is not a multiple of 257 records therefore shows up as a
    // difference.
    constexpr std::size_t kBlock = 257;
    const Bytes block = patternBytes(kBlock * kRecord, 11);
    // The tail adds bytes of an incomplete record after the whole ones: makeUsers(3, 100) gives
    // three records and 100 bytes of a fourth.
    Bytes users(records * kRecord + tail);
    // The last copy is cut to what is left. With 32767 records, 127 full blocks cover 32639 of
    // them and the final copy brings 128 more.
    for (std::size_t at = 0; at < users.size(); at += block.size())
        std::copy_n(block.begin(), std::min(block.size(), users.size() - at),
                    users.begin() + static_cast<std::ptrdiff_t>(at));
    // One nonzero byte in each of the two mark areas is enough: zeroing the areas then changes the
    // record, and stateOf can tell Rewritten from Untouched. The tail gets no such bytes, as it is
    // compared directly.
    for (std::size_t r = 0; r < records; ++r) {
        users[r * kRecord + UserRecord::kNewscanSkipOffset] = 0xFF;
        users[r * kRecord + UserRecord::kLastReadOffset] = 0x5A;
    }
    return users;
}

// Damaged is whatever fits neither of the other two, such as a record with just one of its mark
// areas zeroed or with a byte changed outside them.
enum class State { Untouched, Rewritten, Damaged };

bool allZero(const std::uint8_t* bytes, std::size_t count) {
    return std::all_of(bytes, bytes + count, [](std::uint8_t b) { return b == 0; });
}

// Untouched: as before. Rewritten: the read marks zero, every other byte as
// before.
State stateOf(const Bytes& before, const Bytes& after, std::size_t r) {
    // Both buffers must hold record r in full, as nothing here checks their sizes.
    const std::uint8_t* was = before.data() + r * kRecord;
    const std::uint8_t* now = after.data() + r * kRecord;
    // Equality is tested first, so a record whose marks were zero from the start would count as
    // Untouched even after a rewrite. makeUsers rules that case out.
    if (std::memcmp(was, now, kRecord) == 0)
        return State::Untouched;
    constexpr std::size_t kSkip = UserRecord::kNewscanSkipOffset;
    constexpr std::size_t kSkipEnd = kSkip + UserRecord::kNewscanSkipBytes;
    constexpr std::size_t kMarks = UserRecord::kLastReadOffset;
    constexpr std::size_t kMarksEnd = kMarks + UserRecord::kLastReadBytes;
    // The record is taken as five spans in file order: bytes kept, skip marks zero, bytes kept,
    // last-read marks zero, bytes kept. The lengths are unsigned differences, so the skip area has
    // to lie before the last-read area and both inside the record, or a length would wrap round.
    const bool rewritten = std::memcmp(was, now, kSkip) == 0 &&
                           allZero(now + kSkip, kSkipEnd - kSkip) &&
                           std::memcmp(was + kSkipEnd, now + kSkipEnd, kMarks - kSkipEnd) == 0 &&
                           allZero(now + kMarks, kMarksEnd - kMarks) &&
                           std::memcmp(was + kMarksEnd, now + kMarksEnd, kRecord - kMarksEnd) == 0;
    return rewritten ? State::Rewritten : State::Damaged;
}

const char* const kBanner = "ZEROMARK.EXE v1.0 - Sets all LASTREAD points to zero for all users.";
const char* const kHelp[] = {
    "   Use this program to reset the last read pointers for all your users.",
    "   This means that all messages on your system will be new to each user",
    "   when he enters the message section. This program will also turn on",
    "   all subs for newscans.",
};

// Rows 1 to 9: the screen up to the prompt, each text cell in its colour (on
// the prompt's row, the first promptColoured of them).
void expectOpeningScreen(const PtyRun& run, const std::string& promptRow,
                         std::size_t promptColoured = std::string::npos) {
    // Index 0 is screen row 1, so the banner is on row 2 and the prompt on row 9. The blank rows
    // carry colour 0 as a filler that is never compared, since they have no text cells.
    const std::vector<std::pair<std::string, int>> rows = {
        {"", 0},
        {kBanner, colour::kMagenta},
        {"", 0},
        {kHelp[0], colour::kCyan},
        {kHelp[1], colour::kCyan},
        {kHelp[2], colour::kCyan},
        {kHelp[3], colour::kCyan},
        {"", 0},
        {promptRow, colour::kYellow},
    };
    for (std::size_t r = 0; r < rows.size(); ++r) {
        SCOPED_TRACE(r + 1);
        const int row = static_cast<int>(r + 1);
        EXPECT_EQ(run.row(row), rows[r].first);
        // The limit applies to the prompt's row alone. For a row "Proceed? (y/N): Nofg" with
        // promptColoured 18, the text is compared whole but the colours only up to the "No"; the
        // shell's echo in columns 19 and 20 is left to the caller.
        const std::size_t coloured = row == 9 ? promptColoured : std::string::npos;
        for (std::size_t c = 0; c < std::min(rows[r].first.size(), coloured); ++c) {
            // Blanks are passed over, so a space written in another colour does not fail the test.
            if (rows[r].first[c] != ' ') {
                EXPECT_EQ(run.colourAt(static_cast<int>(c + 1), row), rows[r].second)
                    << "column " << c + 1;
            }
        }
    }
}

// Rows are checked through 25, so stray output below the expected text is found as well.
void expectRowsEmptyFrom(const PtyRun& run, int first) {
    for (int r = first; r <= 25; ++r)
        EXPECT_EQ(run.row(r), "") << "row " << r;
}

TEST(ZeromarkOnTerminal, WholeDialogueAndPass) {
    TempFolder folder;
    const Bytes before = makeUsers(3);
    folder.write("USERS", before);

    // The step holds the keys back until the prompt has appeared, so they reach the program while
    // it is asking.
    const PtyRun run =
        runOnPty(kZeromark, {}, folder.path(), {}, {PtyStep::type("Proceed? (y/N): ", "y\r")});
    ASSERT_FALSE(run.timedOut) << run.screen();
    EXPECT_EQ(run.exitStatus, 0);
    expectOpeningScreen(run, "Proceed? (y/N): y");
    EXPECT_EQ(run.row(10), "");
    EXPECT_EQ(run.row(11), "Working on user: 2");
    // "Working on user:" fills columns 1 to 16, column 17 is blank, and the number starts in
    // column 18 in a colour of its own.
    for (int c = 1; c <= 16; ++c) {
        if (run.row(11)[static_cast<std::size_t>(c - 1)] != ' ') {
            EXPECT_EQ(run.colourAt(c, 11), colour::kYellow) << c;
        }
    }
    EXPECT_EQ(run.colourAt(18, 11), colour::kLightMagenta);
    expectRowsEmptyFrom(run, 12);
    EXPECT_EQ(run.cursorColumn, 1);
    EXPECT_EQ(run.cursorRow, 12);
    EXPECT_TRUE(run.modesRestored);
    EXPECT_TRUE(run.colourRestored);

    const Bytes after = folder.read("USERS");
    ASSERT_EQ(after.size(), before.size());
    // The pass starts at record 1 and leaves record 0 alone. With three records the last number
    // shown is therefore 2.
    EXPECT_EQ(stateOf(before, after, 0), State::Untouched);
    EXPECT_EQ(stateOf(before, after, 1), State::Rewritten);
    EXPECT_EQ(stateOf(before, after, 2), State::Rewritten);
}

// Each answer is typed as the operator's keys arrive, each key once the screen shows what the
// one before did: "yes", then its Esc, then "No" once the Esc has cleared "yes" (an Esc with a
// key behind it in one read is Alt and that key). Alt and a key add nothing to the line, so
// "n", Alt+Y and Enter decline too.
TEST(ZeromarkOnTerminal, DeclinedLeavesUsersAsItWas) {
    struct Answer {
        const char* name;
        std::vector<PtyStep> steps;
        const char* shown;
    };
    const std::string prompt = "Proceed? (y/N): ";
    const std::vector<Answer> answers = {
        {"Enter", {PtyStep::type(prompt, "\r")}, "Proceed? (y/N):"},
        {"n", {PtyStep::type(prompt, "n\r")}, "Proceed? (y/N): n"},
        {"No edited from yes",
         {PtyStep::type(prompt, "yes"), PtyStep::type(prompt + "yes", "\x1b"),
          // The row's untrimmed text: the prompt with blanks where "yes" stood.
          PtyStep::type(prompt + "   ", "No\r")},
         "Proceed? (y/N): No"},
        {"n, Alt+Y, Enter", {PtyStep::type(prompt, "n\x1by\r")}, "Proceed? (y/N): n"},
    };
    for (const Answer& answer : answers) {
        SCOPED_TRACE(answer.name);
        TempFolder folder;
        const Bytes before = makeUsers(3);
        folder.write("USERS", before);
        const PtyRun run = runOnPty(kZeromark, {}, folder.path(), {}, answer.steps);
        ASSERT_FALSE(run.timedOut) << run.screen();
        EXPECT_EQ(run.exitStatus, 0);
        expectOpeningScreen(run, answer.shown);
        expectRowsEmptyFrom(run, 10);
        EXPECT_EQ(run.cursorColumn, 1);
        EXPECT_EQ(run.cursorRow, 11);
        EXPECT_EQ(folder.read("USERS"), before);
    }
}

TEST(ZeromarkOnTerminal, NoUsersShowsNothingAtAll) {
    TempFolder folder;
    const PtyRun run = runOnPty(kZeromark, {}, folder.path(), {}, {});
    ASSERT_FALSE(run.timedOut);
    EXPECT_EQ(run.exitStatus, 0);
    EXPECT_EQ(run.out, "") << "not even a clear";
    EXPECT_TRUE(run.modesRestored);
}

TEST(ZeromarkOnTerminal, BreakAtThePrompt) {
    TempFolder folder;
    const Bytes before = makeUsers(3);
    folder.write("USERS", before);
    // The second step waits for the echoed y before sending the break, so the break arrives with
    // an answer typed but not yet entered.
    const PtyRun run = runOnPty(
        kZeromark, {}, folder.path(), {},
        {PtyStep::type("Proceed? (y/N): ", "y"), PtyStep::type("Proceed? (y/N): y", "\x03")});
    ASSERT_FALSE(run.timedOut) << run.screen();
    EXPECT_EQ(run.exitStatus, 255);
    // The "^C" belongs to the prompt's row and is expected in the prompt's colour too, as no
    // colour limit is passed.
    expectOpeningScreen(run, "Proceed? (y/N): y^C");
    expectRowsEmptyFrom(run, 10);
    EXPECT_EQ(run.cursorColumn, 1);
    EXPECT_EQ(run.cursorRow, 10);
    EXPECT_TRUE(run.modesRestored);
    EXPECT_TRUE(run.colourRestored);
    EXPECT_EQ(folder.read("USERS"), before);
}

// The number last written before "^C", and whether its two spaces followed
// it (then its record was rewritten too, and the break came at the next one).
struct LastShown {
    // Stays -1 when there is no "^C" in the output or no number right before it; the caller must
    // rule that out before using it as a record index.
    long number = -1;
    bool finished = false;
};

LastShown lastShownBeforeBreak(const std::string& output) {
    // Looks for the two characters the program writes for the break, not for the control byte that
    // was typed.
    const std::size_t caret = output.find("^C");
    LastShown shown;
    if (caret == std::string::npos)
        return shown;
    const std::string before = output.substr(0, caret);
    // Matches digits at the very end of the text, then perhaps two spaces, then perhaps a sequence
    // that moves the cursor to a column. "41", two spaces and a move to column 18 give number 41,
    // finished; a bare "41" gives 41, not finished. The digits inside the cursor sequence cannot
    // be taken for the number, as a G follows them.
    static const std::regex kNumberThen("([0-9]+)(  )?(\x1b\\[[0-9]+G)?$");
    std::smatch match;
    if (std::regex_search(before, match, kNumberThen)) {
        shown.number = std::stol(match[1]);
        shown.finished = match[2].matched;
    }
    return shown;
}

// The pass held at one of its users, right before that user's record is written (the only
// writes of a run are its records'), its number on the screen; the test acts there and lets
// it go on, however fast the machine runs the pass.
constexpr std::size_t kPassUsers = 1000;
constexpr long kHeldUser = 600;
const std::string kWorking = "Working on user: ";

TEST(ZeromarkOnTerminal, BreakDuringThePass) {
    TempFolder folder;
    const Bytes before = makeUsers(kPassUsers);
    folder.write("USERS", before);
    const ProgramGate gate(kHeldUser, "write");
    // SIGINT sent as the terminal sends it for the break key, but at once: a typed key reaches
    // the program by way of the terminal's own queue, which the release could overtake.
    const std::vector<PtyStep> steps = {
        PtyStep::type("Proceed? (y/N): ", "y\r"),
        PtyStep::raise(kWorking + std::to_string(kHeldUser), SIGINT),
        PtyStep::releaseGate(gate.path()),
    };
    const PtyRun run = runOnPty(kZeromark, {}, folder.path(), {gate.setting()}, steps);
    ASSERT_FALSE(run.timedOut) << run.screen();
    ASSERT_EQ(run.stepsDone, steps.size()) << run.screen();
    EXPECT_EQ(run.exitStatus, 255);
    expectOpeningScreen(run, "Proceed? (y/N): y");
    EXPECT_EQ(run.row(11).rfind(kWorking, 0), 0u);
    EXPECT_NE(run.row(11).find("^C"), std::string::npos) << run.row(11);
    expectRowsEmptyFrom(run, 12);
    EXPECT_EQ(run.cursorRow, 12);
    EXPECT_TRUE(run.modesRestored);
    EXPECT_TRUE(run.colourRestored);

    // The break is acted on at the next write to the screen: after the held user's record.
    const LastShown shown = lastShownBeforeBreak(run.out);
    EXPECT_EQ(shown.number, kHeldUser);
    EXPECT_TRUE(shown.finished);
    ASSERT_GT(shown.number, 0) << "no number stands before the break";
    const auto firstUntouched = static_cast<std::size_t>(shown.number + (shown.finished ? 1 : 0));
    const Bytes after = folder.read("USERS");
    ASSERT_EQ(after.size(), before.size());
    EXPECT_EQ(stateOf(before, after, 0), State::Untouched);
    for (std::size_t r = 1; r < kPassUsers; ++r) {
        const State expected = r < firstUntouched ? State::Rewritten : State::Untouched;
        if (stateOf(before, after, r) != expected) {
            ADD_FAILURE() << "record " << r << " (last shown " << shown.number << ")";
            break;
        }
    }
}

TEST(ZeromarkOnTerminal, StopReportStandsOverTheNumber) {
    TempFolder folder;
    // The 100 bytes at the end make a fourth record that cannot be read whole, which stops the
    // pass after records 1 and 2 are done.
    const Bytes before = makeUsers(3, 100);
    folder.write("USERS", before);
    const PtyRun run =
        runOnPty(kZeromark, {}, folder.path(), {}, {PtyStep::type("Proceed? (y/N): ", "y\r")});
    ASSERT_FALSE(run.timedOut) << run.screen();
    EXPECT_EQ(run.exitStatus, 100);
    // The report begins in column 18, where the number stood. The two groups of four hexadecimal
    // digits are matched by form only, so the test does not depend on their values.
    EXPECT_TRUE(std::regex_match(
        run.row(11),
        std::regex("Working on user: Runtime error 100 at [0-9A-F]{4}:[0-9A-F]{4}\\.")))
        << run.row(11);
    EXPECT_EQ(run.cursorColumn, 1);
    EXPECT_EQ(run.cursorRow, 12);
    EXPECT_TRUE(run.modesRestored);
    EXPECT_TRUE(run.colourRestored);
    const Bytes after = folder.read("USERS");
    EXPECT_EQ(stateOf(before, after, 1), State::Rewritten);
    EXPECT_EQ(stateOf(before, after, 2), State::Rewritten);
    // The incomplete record must keep its bytes: the last 100 of the file are compared with the
    // last 100 from before.
    EXPECT_TRUE(std::equal(after.end() - 100, after.end(), before.end() - 100));
}

// Ctrl-Z at the prompt, run as a shell's job: stopped with the terminal as it
// was found; what is typed to the shell meanwhile (its echo in the terminal's
// own colour) is no answer; continued, the prompt stands again on the row below
// with what had been typed of the answer, and only the keys typed then answer.
TEST(ZeromarkOnTerminal, SuspendAtThePrompt) {
    // In the first case two backspaces remove the restored "No" before y is entered, which shows
    // that the text is still editable after the stop. In the second, the y given while stopped
    // must not count, so the n decides.
    const struct {
        const char* name;
        std::string typedFirst;
        std::string whileStopped;
        std::string typedAfter;
        std::string answered; // row 10 at the end
        bool goesAhead;
    } cases[] = {
        {"fg typed, the typed No edited to y", "No", "fg\r", "\b\by\r", "Proceed? (y/N): y", true},
        {"y typed while stopped, then n", "", "y\r", "n\r", "Proceed? (y/N): n", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        const Bytes before = makeUsers(3);
        folder.write("USERS", before);
        const std::string prompt = "Proceed? (y/N): ";
        // Drops the closing carriage return, which leaves no visible character: "fg\r" is echoed
        // as "fg". whileStopped must not be empty, or the length would wrap.
        const std::string echoed = c.whileStopped.substr(0, c.whileStopped.size() - 1);
        // The order matters: the suspend key goes out once the first text is echoed, further keys
        // only after the stop, and the job is continued once their echo is on the screen. The
        // modes are noted on row 10, because row 9 still holds the same prompt text from before
        // the stop.
        const PtyRun run = runOnPty(kZeromark, {}, folder.path(), {},
                                    {
                                        PtyStep::type(prompt, c.typedFirst),
                                        PtyStep::type(prompt + c.typedFirst, "\x1a"),
                                        PtyStep::awaitStop(),
                                        PtyStep::type("", c.whileStopped),
                                        PtyStep::foreground(prompt + c.typedFirst + echoed),
                                        PtyStep::noteModes(prompt + c.typedFirst).onRow(10),
                                        PtyStep::type("", c.typedAfter),
                                    });
        ASSERT_FALSE(run.timedOut) << run.screen();
        EXPECT_EQ(run.exitStatus, 0);
        ASSERT_EQ(run.stops.size(), 1u);
        EXPECT_EQ(run.stops[0].signal, SIGTSTP);
        EXPECT_TRUE(run.stops[0].modes.asFound) << "line editing and echo are back while stopped";
        ASSERT_EQ(run.notedModes.size(), 1u);
        EXPECT_TRUE(run.notedModes[0].raw);
        const std::string stoppedRow = prompt + c.typedFirst;
        expectOpeningScreen(run, stoppedRow + echoed, stoppedRow.size());
        // The column just past the program's own text holds the first character of the shell's
        // echo. It must have the terminal's colour, which shows that the prompt's colour was put
        // back before the stop.
        EXPECT_EQ(run.colourAt(static_cast<int>(stoppedRow.size()) + 1, 9), kTerminalColour);
        EXPECT_EQ(run.row(10), c.answered);
        for (int column = 1; column <= static_cast<int>(c.answered.size()); ++column) {
            if (c.answered[static_cast<std::size_t>(column - 1)] != ' ') {
                EXPECT_EQ(run.colourAt(column, 10), colour::kYellow) << column;
            }
        }
        EXPECT_EQ(run.row(11), "");
        // The counter is one row lower than in an undisturbed run, where it is on row 11, because
        // the prompt has taken a second row.
        EXPECT_EQ(run.row(12), c.goesAhead ? "Working on user: 2" : "");
        EXPECT_TRUE(run.modesRestored);
        EXPECT_TRUE(run.colourRestored);
        const Bytes after = folder.read("USERS");
        if (c.goesAhead) {
            EXPECT_EQ(stateOf(before, after, 1), State::Rewritten);
            EXPECT_EQ(stateOf(before, after, 2), State::Rewritten);
        } else {
            EXPECT_EQ(after, before);
        }
    }
}

// Ctrl-Z during the pass: the terminal given back, the pass goes on when
// continued, its row drawn again where the shell left the cursor, to its end.
// Held again at the next user, so that the modes it took back are seen before
// the run ends and puts the terminal's own back.
TEST(ZeromarkOnTerminal, SuspendDuringThePass) {
    TempFolder folder;
    const Bytes before = makeUsers(kPassUsers);
    folder.write("USERS", before);
    const auto held = static_cast<std::uint64_t>(kHeldUser);
    const ProgramGate gate({held, held + 1}, "write");
    const std::vector<PtyStep> steps = {
        PtyStep::type("Proceed? (y/N): ", "y\r"),
        PtyStep::type(kWorking + std::to_string(kHeldUser), "\x1a"),
        PtyStep::awaitStop(),
        PtyStep::type("", "fg\r"),
        PtyStep::foreground("fg"),
        PtyStep::releaseGate(gate.path()),
        PtyStep::noteModes(kWorking).onRow(12),
        PtyStep::releaseGate(gate.path()),
    };
    const PtyRun run = runOnPty(kZeromark, {}, folder.path(), {gate.setting()}, steps);
    ASSERT_FALSE(run.timedOut) << run.screen();
    ASSERT_EQ(run.stepsDone, steps.size()) << run.screen();
    ASSERT_EQ(run.stops.size(), 1u);
    EXPECT_EQ(run.stops[0].signal, SIGTSTP);
    EXPECT_TRUE(run.stops[0].modes.asFound);
    const std::string stoppedAfter = run.out.substr(0, run.stops[0].written);
    EXPECT_EQ(stoppedAfter.find(std::to_string(kHeldUser + 1) + "  "), std::string::npos)
        << "stopped after the held user";
    ASSERT_EQ(run.notedModes.size(), 1u);
    EXPECT_TRUE(run.notedModes[0].raw);
    EXPECT_EQ(run.exitStatus, 0);
    EXPECT_EQ(run.row(11).rfind(kWorking, 0), 0u) << run.row(11);
    EXPECT_NE(run.row(11).find("fg"), std::string::npos) << run.row(11);
    EXPECT_EQ(run.row(12), kWorking + std::to_string(kPassUsers - 1));
    EXPECT_EQ(run.colourAt(1, 12), colour::kYellow);
    EXPECT_EQ(run.colourAt(18, 12), colour::kLightMagenta);
    expectRowsEmptyFrom(run, 13);
    EXPECT_EQ(run.cursorRow, 13);
    EXPECT_TRUE(run.modesRestored);
    EXPECT_TRUE(run.colourRestored);
    const Bytes after = folder.read("USERS");
    ASSERT_EQ(after.size(), before.size());
    EXPECT_EQ(stateOf(before, after, 0), State::Untouched);
    for (std::size_t r = 1; r < kPassUsers; ++r) {
        if (stateOf(before, after, r) != State::Rewritten) {
            ADD_FAILURE() << "record " << r;
            break;
        }
    }
}

// ZEROMARK with standard input and output not a terminal, as from a script.
test::ProgramRun runPiped(const std::string& folder, const std::string& input) {
    test::RunPlan plan;
    plan.environment = {}; // the test's own, the terminal's name kept
    return test::runProgram(folder, {kZeromark}, input, plan);
}

TEST(ZeromarkFromAScript, AnswersFromStandardInputWithoutSequences) {
    const struct {
        const char* name;
        std::string input;
        bool goesAhead;
    } cases[] = {
        {"y and LF", "y\n", true},
        {"y and CR LF", "y\r\n", true},
        {"empty line", "\n", false},
        {"end of input at once", "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        const Bytes before = makeUsers(3);
        folder.write("USERS", before);
        const test::ProgramRun run = runPiped(folder.path(), c.input);
        EXPECT_EQ(run.exitStatus, 0);
        EXPECT_EQ(run.out.find('\x1b'), std::string::npos);
        // A log's lines end as this host's do, and the counter is written once, with
        // its last value.
        EXPECT_EQ(run.out.find('\r'), std::string::npos) << run.out;
        EXPECT_NE(run.out.find(std::string("\n") + kBanner + "\n"), std::string::npos);
        const Bytes after = folder.read("USERS");
        if (c.goesAhead) {
            EXPECT_NE(run.out.find("Proceed? (y/N): y\n\nWorking on user: 2  \n"),
                      std::string::npos)
                << run.out;
            EXPECT_EQ(stateOf(before, after, 2), State::Rewritten);
        } else {
            EXPECT_NE(run.out.find("Proceed? (y/N): \n\n"), std::string::npos) << run.out;
            EXPECT_EQ(after, before);
        }
    }
}

} // namespace
} // namespace mvx::test
