// ZEROMARK's dialogue, pass and failure paths on an in-memory screen over real files.
#include "break_key.h"
#include "common_lines.h"
#include "console.h"
#include "memory_screen.h"
#include "run.h"
#include "run_modes.h"
#include "screen_run.h"
#include "system_calls.h"
#include "temp_folder.h"
#include "user_record.h"
#include "zeromark.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <regex>
#ifdef _WIN32
#include <share.h> // the C runtime's sharing modes, for a file held as another program holds it
#endif

namespace mvx::zeromark {
namespace {

using test::Bytes;
using test::runOnScreen;
using test::ScreenRun;
using test::TempFolder;

constexpr std::size_t kRecord = UserRecord::kSize;

// A USERS of `records` records of patterned bytes (record 0 included), with
// an optional partial record of `tail` bytes behind them.
Bytes makeUsers(std::size_t records, std::size_t tail = 0, std::uint32_t seed = 7) {
    return test::patternBytes(records * kRecord + tail, seed);
}

bool inReadMarks(std::size_t offset) {
    return (offset >= 156 && offset < 188) || (offset >= 588 && offset < 1100);
}

// Record r of after is either exactly as in before, or rewritten whole:
// the read marks zero and every other byte as before.
enum class RecordState { Untouched, Rewritten, Damaged };

RecordState stateOf(const Bytes& before, const Bytes& after, std::size_t r) {
    bool untouched = true;
    bool rewritten = true;
    for (std::size_t i = 0; i < kRecord; ++i) {
        const std::uint8_t was = before[r * kRecord + i];
        const std::uint8_t now = after[r * kRecord + i];
        untouched = untouched && now == was;
        rewritten = rewritten && now == (inReadMarks(i) ? 0 : was);
    }
    if (untouched)
        return RecordState::Untouched;
    return rewritten ? RecordState::Rewritten : RecordState::Damaged;
}

// ZEROMARK's run on the console with these options. Its report, when asked for, is taken on
// the way out, of a run that ends the program as well.
int zeromarkOn(Console& console, const program::ToolOptions& options,
               program::RunReport* report = nullptr) {
    program::Run run(console, options);
    struct TakeReport {
        program::Run& run;
        program::RunReport* into;
        ~TakeReport() {
            program::RunReport taken = run.takeReport();
            if (into != nullptr)
                *into = std::move(taken);
        }
    } take{run, report};
    return runZeromark(run);
}

const program::ToolOptions kAtThePrompt{};

ScreenRun runWith(const std::string& keys) {
    return runOnScreen(keys, [](Console& console) { return zeromarkOn(console, kAtThePrompt); });
}

TEST(Zeromark, WholeDialogueAndPassOnScreen) {
    TempFolder folder;
    const Bytes before = makeUsers(3);
    folder.write("USERS", before);

    const ScreenRun run = runWith("y\r");

    EXPECT_EQ(run.exitStatus, 0);
    const std::vector<std::pair<std::string, int>> expected = {
        {"", -1},
        {"ZEROMARK.EXE v1.0 - Sets all LASTREAD points to zero for all users.", colour::kMagenta},
        {"", -1},
        {"   Use this program to reset the last read pointers for all your users.", colour::kCyan},
        {"   This means that all messages on your system will be new to each user", colour::kCyan},
        {"   when he enters the message section. This program will also turn on", colour::kCyan},
        {"   all subs for newscans.", colour::kCyan},
        {"", -1},
        {"Proceed? (y/N): y", colour::kYellow},
        {"", -1},
        {"Working on user: 2", colour::kYellow},
        {"", -1},
    };
    for (std::size_t r = 0; r < expected.size(); ++r) {
        SCOPED_TRACE("row " + std::to_string(r + 1));
        const int row = static_cast<int>(r + 1);
        EXPECT_EQ(run.row(row), expected[r].first);
        if (expected[r].second >= 0) {
            EXPECT_EQ(run.colourAt(1, row), expected[r].second);
        }
    }
    EXPECT_EQ(run.colourAt(17, 9), colour::kYellow) << "the typed answer echoes in yellow";
    EXPECT_EQ(run.colourAt(18, 11), colour::kLightMagenta) << "the user number";
    EXPECT_EQ(run.cursorColumn, 1);
    EXPECT_EQ(run.cursorRow, 12);

    const Bytes after = folder.read("USERS");
    ASSERT_EQ(after.size(), before.size());
    EXPECT_EQ(stateOf(before, after, 0), RecordState::Untouched);
    EXPECT_EQ(stateOf(before, after, 1), RecordState::Rewritten);
    EXPECT_EQ(stateOf(before, after, 2), RecordState::Rewritten);
}

TEST(Zeromark, AnswersThatDeclineAndAnswersThatGoAhead) {
    struct Case {
        std::string keys;
        bool goesAhead;
    };
    const Case cases[] = {
        {"\r", false},   {"n\r", false},    {"N\r", false},
        {"no\r", false}, {"Nope\r", false}, {"", false}, // end of input counts as Enter
        {"y\r", true},   {"yes\r", true},   {"Y\r", true},
        {"x\r", true},   {" n\r", true},    {"7\r", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("keys \"" + c.keys + "\"");
        TempFolder folder;
        const Bytes before = makeUsers(4);
        folder.write("USERS", before);
        const ScreenRun run = runWith(c.keys);
        EXPECT_EQ(run.exitStatus, 0);
        const Bytes after = folder.read("USERS");
        if (c.goesAhead) {
            EXPECT_EQ(stateOf(before, after, 3), RecordState::Rewritten);
            EXPECT_EQ(run.row(11), "Working on user: 3");
        } else {
            EXPECT_EQ(after, before);
            EXPECT_EQ(run.row(11), "");
            EXPECT_EQ(run.cursorRow, 11) << "one empty row after the prompt, then nothing";
        }
    }
}

TEST(Zeromark, EndsSilentlyWhenUsersCannotBeOpened) {
    for (const bool readOnly : {false, true}) {
        SCOPED_TRACE(readOnly ? "read-only USERS" : "no USERS");
        TempFolder folder;
        const Bytes before = makeUsers(2);
        if (readOnly) {
            folder.write("USERS", before);
            folder.makeReadOnly("USERS");
        }
        const ScreenRun run = runWith("y\r");
        EXPECT_EQ(run.exitStatus, 0);
        EXPECT_EQ(run.transcript, "");
        if (readOnly)
            EXPECT_EQ(folder.read("USERS"), before);
        else
            EXPECT_FALSE(folder.exists("USERS"));
    }
}

TEST(Zeromark, FilesWithoutUsersShowNoNumberAndStayAsTheyWere) {
    for (const std::size_t records : {std::size_t{0}, std::size_t{1}}) {
        SCOPED_TRACE(std::to_string(records) + " records");
        TempFolder folder;
        const Bytes before = makeUsers(records);
        folder.write("users", before); // found without regard to case
        const ScreenRun run = runWith("y\r");
        EXPECT_EQ(run.exitStatus, 0);
        EXPECT_EQ(run.row(11), "Working on user:");
        EXPECT_EQ(run.cursorRow, 12);
        EXPECT_EQ(folder.read("users"), before);
    }
}

// USERS is asked for in upper case, as every tool asks: spelt so, it wins
// over other spellings; two others and no USERS are refused with a line that
// names both, status 2, and neither is touched.
TEST(Zeromark, TwoSpellingsOfUsersAreTakenOnlyWhenOneIsExact) {
    if (!test::foldersTellCaseApart())
        GTEST_SKIP() << "this file system cannot hold two spellings of one name";
    struct Case {
        std::vector<std::string> spellings;
        int status;
        const char* reset; // the spelling rewritten, or none
    };
    const Case cases[] = {
        {{"USERS", "users"}, 0, "USERS"},
        {{"Users", "users"}, 2, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.spellings[0] + " and " + c.spellings[1]);
        TempFolder folder;
        const Bytes before = makeUsers(3);
        for (const std::string& spelling : c.spellings)
            folder.write(spelling, before);
        const ScreenRun run = runWith("y\r");
        EXPECT_EQ(run.exitStatus, c.status);
        for (const std::string& spelling : c.spellings) {
            const bool reset = c.reset != nullptr && spelling == c.reset;
            EXPECT_EQ(stateOf(before, folder.read(spelling), 1),
                      reset ? RecordState::Rewritten : RecordState::Untouched)
                << spelling;
        }
        if (c.reset == nullptr) {
            EXPECT_EQ(run.transcript, "USERS matches both Users and users; rename or remove one "
                                      "of them. Nothing was changed.\n");
        }
    }
}

using Mode = test::RunMode;
constexpr const auto& kModes = test::kRunModes;

// What a run said of its end: its reason on standard error for a script, the screen's text else.
std::string saidBy(const Mode& mode, const ScreenRun& run, const program::RunReport& report) {
    if (!mode.scripted())
        return run.transcript;
    std::string said;
    for (const std::string& reason : report.reasons)
        said += reason + "\n";
    return said;
}

// USERS is rewritten in place: with a second name (a snapshot made by cp -al)
// every reset would show under that name too. Such a USERS is refused before
// the dialogue, in one line naming it and its number of names, by the run and
// its preview alike; a USERS of one name is reset as ever, and one the run
// could not open anyway ends as it always has.
TEST(Zeromark, AUsersOfSeveralNamesIsRefusedBeforeAnythingIsWritten) {
    struct Case {
        int names;
        bool readOnly;
    };
    const Case cases[] = {{1, false}, {2, false}, {3, false}, {2, true}};
    for (const Mode& mode : kModes)
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(mode.name) + ", " + std::to_string(c.names) + " names" +
                         (c.readOnly ? ", read-only" : ""));
            TempFolder folder;
            const Bytes before = makeUsers(3);
            folder.write("USERS", before);
            std::vector<std::string> names{"USERS"};
            for (int i = 1; i < c.names; ++i) {
                names.push_back("SNAP" + std::to_string(i));
                std::filesystem::create_hard_link("USERS", names.back());
            }
            if (c.readOnly)
                folder.makeReadOnly("USERS");
            program::RunReport report;
            const ScreenRun run = runOnScreen("y\r", [&](Console& console) {
                return zeromarkOn(console, mode.options, &report);
            });
            const std::string said = saidBy(mode, run, report);
            const bool refused = c.names > 1 && !c.readOnly;
            if (refused) {
                EXPECT_EQ(run.exitStatus, 2);
                // One line, and on the screen nothing before it: no dialogue was drawn.
                EXPECT_EQ(said.find('\n'), said.size() - 1) << said;
                EXPECT_TRUE(said.starts_with("USERS has " + std::to_string(c.names) + " names"))
                    << said;
                EXPECT_NE(said.find("cp -a,"), std::string::npos) << said;
            } else {
                EXPECT_EQ(said.find("names"), std::string::npos) << said;
            }
            const bool reset = !refused && !c.readOnly && !mode.options.dryRun;
            for (const std::string& name : names)
                EXPECT_EQ(stateOf(before, folder.read(name), 2),
                          reset ? RecordState::Rewritten : RecordState::Untouched)
                    << name;
        }
}

// The preview of a refused run ends as the run: the same status and the same line.
TEST(Zeromark, ThePreviewOfAUsersOfSeveralNamesEndsAsItsRun) {
    TempFolder folder;
    folder.write("USERS", makeUsers(3));
    std::filesystem::create_hard_link("USERS", "SNAPSHOT");
    std::vector<std::pair<int, std::vector<std::string>>> ends;
    for (const Mode& mode : kModes) {
        if (!mode.scripted())
            continue;
        program::RunReport report;
        const ScreenRun run = runOnScreen(
            "", [&](Console& console) { return zeromarkOn(console, mode.options, &report); });
        ends.emplace_back(run.exitStatus, report.reasons);
    }
    ASSERT_EQ(ends.size(), 2u);
    EXPECT_EQ(ends[0], ends[1]);
    EXPECT_EQ(ends[0].second.size(), 1u);
}

// ZEROMARK takes no folder: an argument that names one was meant as the board
// and is refused before anything is opened, pointing at -C; any other
// argument is ignored, as ever, and the current folder's USERS is reset.
TEST(Zeromark, AFolderAfterTheCommandIsRefusedAndOtherArgumentsAreIgnored) {
    struct Case {
        std::vector<std::string> operands;
        const char* folder; // the folder refused, or none
    };
    std::vector<Case> cases = {
        {{"OTHER"}, "OTHER"},     {{"USERS"}, nullptr},      {{"missing"}, nullptr},
        {{"  "}, nullptr},        {{"x", "OTHER"}, "OTHER"}, {{"."}, "."},
        {{"OTHER\\"}, "OTHER\\"},
    };
    if (test::foldersTellCaseApart())
        cases.push_back({{"other"}, "other"}); // found as the tools find names
    for (const Mode& mode : kModes)
        for (const Case& c : cases) {
            std::string given;
            for (const std::string& operand : c.operands)
                given += "[" + operand + "]";
            SCOPED_TRACE(std::string(mode.name) + " " + given);
            TempFolder folder;
            const Bytes before = makeUsers(3);
            folder.write("USERS", before);
            folder.makeFolder("OTHER");
            folder.write("OTHER/USERS", before);
            program::ToolOptions options = mode.options;
            options.operands = c.operands;
            program::RunReport report;
            sys::resetCallCounts();
            const ScreenRun run = runOnScreen(
                "y\r", [&](Console& console) { return zeromarkOn(console, options, &report); });
            const std::uint64_t opens = sys::callCount(sys::Call::Open);
            const std::string said = saidBy(mode, run, report);
            EXPECT_EQ(folder.read("OTHER/USERS"), before);
            if (c.folder != nullptr) {
                EXPECT_EQ(run.exitStatus, 2);
                EXPECT_EQ(opens, 0u) << "refused before anything is opened";
                EXPECT_EQ(said.find('\n'), said.size() - 1) << said;
                EXPECT_NE(said.find(std::string("\"") + c.folder + "\" is one"), std::string::npos)
                    << said;
                EXPECT_NE(said.find(std::string("(zeromark -C ") + c.folder + ")"),
                          std::string::npos)
                    << said;
                EXPECT_EQ(folder.read("USERS"), before);
            } else {
                EXPECT_EQ(run.exitStatus, 0);
                EXPECT_EQ(stateOf(before, folder.read("USERS"), 2),
                          mode.options.dryRun ? RecordState::Untouched : RecordState::Rewritten);
            }
        }
}

TEST(Zeromark, PartialLastRecordStopsWithShortReadAfterTheWholeOnes) {
    TempFolder folder;
    const Bytes before = makeUsers(3, 1000);
    folder.write("USERS", before);

    const ScreenRun run = runWith("y\r");

    EXPECT_EQ(run.exitStatus, 100);
    EXPECT_TRUE(std::regex_match(run.row(11), std::regex("Working on user: Runtime error 100 at "
                                                         "[0-9A-F]{4}:[0-9A-F]{4}\\.")))
        << run.row(11);
    const Bytes after = folder.read("USERS");
    ASSERT_EQ(after.size(), before.size());
    EXPECT_EQ(stateOf(before, after, 1), RecordState::Rewritten);
    EXPECT_EQ(stateOf(before, after, 2), RecordState::Rewritten);
    EXPECT_TRUE(std::equal(before.begin() + 3 * kRecord, before.end(), after.begin() + 3 * kRecord))
        << "the partial record is left as it was";
}

// A read-only mount as the seam meets it: every open that would write is refused as on a
// write-protected disk, and so is the question whether a write would be let through.
sys::HostError refusingWrites(const char* path, sys::OpenMode mode, sys::FileHandle& handle) {
    if (mode == sys::OpenMode::ReadOnly || mode == sys::OpenMode::ExistingLockFile)
        return sys::realTable().open(path, mode, handle);
    return sys::errorFromName("EROFS");
}
sys::HostError refusingWritesByAsking(const char*) {
    return sys::errorFromName("EROFS");
}

// The preview is the run's own pass with nothing written: where the run cannot finish, it lists
// every user the run would reset, names the first stop the run meets, and ends with the run's
// status and reason, having drawn nothing; the run stops there, the users before it reset.
TEST(Zeromark, APreviewForeseesTheStopItsRunMeets) {
    const std::string writeProtectedStop =
        "USERS is on a write-protected disk: the run stops at its first rewrite";
    struct Case {
        const char* name;
        std::size_t tail; // the bytes of a partial last record
        bool writeProtected;
        int status;
        std::int32_t stopUser;
        std::string stop;    // the preview's line for it
        bool runResetsUsers; // the run resets users 1-3 before it stops
    };
    const Case cases[] = {
        {"a partial last record", 1000, false, 100, 4,
         "user 4 is a partial record of 1000 bytes: the run stops there with runtime error 100",
         true},
        {"a write-protected disk", 0, true, 150, 1, writeProtectedStop, false},
        {"both: the first rewrite comes before the partial record", 1000, true, 150, 1,
         writeProtectedStop, false},
    };
    const program::ToolOptions preview{false, true, {}};
    program::ToolOptions verboseRun{true, false, {}};
    verboseRun.verbose = true;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        const Bytes before = makeUsers(4, c.tail);
        folder.write("USERS", before);
        const auto ran = [&c](const program::ToolOptions& options, program::RunReport& report) {
            return runOnScreen("", [&](Console& console) {
                if (c.writeProtected) {
                    sys::table().open = refusingWrites;
                    sys::table().mayWrite = refusingWritesByAsking;
                }
                return zeromarkOn(console, options, &report);
            });
        };
        program::RunReport foreseen;
        const ScreenRun previewed = ran(preview, foreseen);
        EXPECT_EQ(folder.read("USERS"), before);
        program::RunReport done;
        const ScreenRun run = ran(verboseRun, done);

        EXPECT_EQ(previewed.exitStatus, c.status);
        EXPECT_EQ(run.exitStatus, c.status);
        EXPECT_EQ(previewed.transcript, "");
        EXPECT_EQ(foreseen.lines,
                  (std::vector<std::string>{
                      "users with last-read pointers or newscan choices to reset: 1-3", c.stop}));
        EXPECT_EQ(foreseen.summary, "dry run: 3 users to reset, 3 with pointers or choices set");
        ASSERT_EQ(foreseen.reasons.size(), 1u);
        EXPECT_TRUE(foreseen.reasons[0].starts_with(
            "The pass stops at user " + std::to_string(c.stopUser) + " with runtime error " +
            std::to_string(c.status) + " ("))
            << foreseen.reasons[0];
        EXPECT_EQ(done.reasons, foreseen.reasons);
        EXPECT_EQ(done.summary, "") << "a run that stops leaves no summary";
        EXPECT_EQ(done.lines,
                  c.runResetsUsers
                      ? std::vector<std::string>{"users with last-read pointers or newscan "
                                                 "choices reset: 1-3"}
                      : std::vector<std::string>{});
        const Bytes after = folder.read("USERS");
        ASSERT_EQ(after.size(), before.size());
        for (std::size_t r = 1; r <= 3; ++r)
            EXPECT_EQ(stateOf(before, after, r),
                      c.runResetsUsers ? RecordState::Rewritten : RecordState::Untouched)
                << "record " << r;
        EXPECT_TRUE(
            std::equal(before.begin() + 4 * kRecord, before.end(), after.begin() + 4 * kRecord))
            << "the partial record is left as it was";
    }
}

TEST(Zeromark, RunningTwiceGivesTheSameFileAsOnce) {
    TempFolder folder;
    folder.write("USERS", makeUsers(5));
    ASSERT_EQ(runWith("y\r").exitStatus, 0);
    const Bytes once = folder.read("USERS");
    ASSERT_EQ(runWith("y\r").exitStatus, 0);
    EXPECT_EQ(folder.read("USERS"), once);
}

// Every system call of a run fails in turn; each run either ends silently
// before the dialogue (the lookup or the open), is refused before anything is
// changed (the lock, the look for an interrupted pack), or ends with the
// failure's code and its report, and no record is ever left half rewritten.
TEST(Zeromark, EveryFailingSystemCallStopsWithItsCodeAndNoDamagedRecord) {
    constexpr std::size_t kRecords = 4;
    std::uint64_t callsInRun = 0;
    {
        TempFolder folder;
        folder.write("USERS", makeUsers(kRecords));
        const ScreenRun run = runOnScreen("y\r", [](Console& console) {
            sys::resetCallCounts();
            const int status = zeromarkOn(console, kAtThePrompt);
            const std::uint64_t calls = sys::callCount();
            test::TempFolder::writeHere("calls", std::to_string(calls));
            return status;
        });
        ASSERT_EQ(run.exitStatus, 0);
        const Bytes count = folder.read("calls");
        callsInRun = std::stoull(std::string(count.begin(), count.end()));
        ASSERT_GT(callsInRun, 10u);
    }
    struct Fault {
        int error;
        sys::FaultMode mode;
        int expectedCode; // for failures after the open
    };
    const Fault faults[] = {
        {sys::errorFromName("EIO"), sys::FaultMode::FailOnce, 162},
        {sys::errorFromName("ENOSPC"), sys::FaultMode::FailOnward, 101},
        {sys::errorFromName("EROFS"), sys::FaultMode::FailOnce, 150},
    };
    for (const Fault& fault : faults) {
        std::uint64_t stoppedRuns = 0;
        std::uint64_t firstStop = 0;
        for (std::uint64_t at = 1; at <= callsInRun; ++at) {
            SCOPED_TRACE("errno " + std::to_string(fault.error) + " at call " + std::to_string(at));
            TempFolder folder;
            const Bytes before = makeUsers(kRecords);
            folder.write("USERS", before);
            const ScreenRun run = runOnScreen("y\r", [&](Console& console) {
                sys::resetCallCounts();
                sys::armFault({fault.mode, at, fault.error});
                return zeromarkOn(console, kAtThePrompt);
            });
            const Bytes after = folder.read("USERS");
            ASSERT_EQ(after.size(), before.size());
            for (std::size_t r = 0; r < kRecords; ++r)
                EXPECT_NE(stateOf(before, after, r), RecordState::Damaged) << "record " << r;
            EXPECT_EQ(stateOf(before, after, 0), RecordState::Untouched);
            // The last call, the lock's release once the run is over, ends nothing.
            if (run.exitStatus == 0 && firstStop != 0 && at != callsInRun)
                ADD_FAILURE() << "a failure in the pass ended quietly\n" << run.transcript;
            if (run.exitStatus == 0) {
                // Only a failure of the open itself ends quietly, or one that
                // hits nothing (a name guess that was not needed).
                continue;
            }
            if (run.exitStatus == 2) {
                // The lock taken before USERS is opened: a refusal that changed nothing.
                EXPECT_EQ(after, before);
                EXPECT_NE(run.transcript.find("Nothing was changed."), std::string::npos)
                    << run.transcript;
                continue;
            }
            ++stoppedRuns;
            firstStop = firstStop == 0 ? at : firstStop;
            EXPECT_EQ(run.exitStatus, fault.expectedCode);
            EXPECT_NE(
                run.transcript.find("Runtime error " + std::to_string(fault.expectedCode) + " at "),
                std::string::npos)
                << run.transcript;
        }
        // From the open of USERS on, every call but the lock's release belongs
        // to the pass, and each failure there stops the run: three calls a user at least.
        EXPECT_EQ(stoppedRuns, callsInRun - firstStop);
        EXPECT_GE(stoppedRuns, 3 * (kRecords - 1));
    }
}

// A break noticed during the pass ends the run at the next number shown:
// the users before it are rewritten, that user and the ones after are not.
TEST(Zeromark, BreakDuringThePassEndsAtTheNextNumberShown) {
    TempFolder folder;
    const Bytes before = makeUsers(6);
    folder.write("USERS", before);

    static int writesSeen = 0;
    writesSeen = 0;
    const ScreenRun run = runOnScreen("y\r", [](Console& console) {
        sys::table().writeAt = [](sys::FileHandle handle, const void* buffer, std::size_t count,
                                  sys::FileOffset offset, std::size_t& put) {
            const sys::HostError error =
                sys::realTable().writeAt(handle, buffer, count, offset, put);
            if (++writesSeen == 2)
                requestBreak(); // as SIGINT would, right after user 2 is written
            return error;
        };
        return zeromarkOn(console, kAtThePrompt);
    });

    EXPECT_EQ(run.exitStatus, 255);
    // The "^C" stands where the next number would have been drawn, over user 2.
    EXPECT_EQ(run.row(11), "Working on user: ^C");
    const Bytes after = folder.read("USERS");
    EXPECT_EQ(stateOf(before, after, 1), RecordState::Rewritten);
    EXPECT_EQ(stateOf(before, after, 2), RecordState::Rewritten);
    for (std::size_t r = 3; r < 6; ++r)
        EXPECT_EQ(stateOf(before, after, r), RecordState::Untouched) << "record " << r;
}

TEST(Zeromark, BreakAtThePromptLeavesUsersUntouched) {
    TempFolder folder;
    const Bytes before = makeUsers(3);
    folder.write("USERS", before);
    const ScreenRun run = runWith("y\x03");
    EXPECT_EQ(run.exitStatus, 255);
    EXPECT_EQ(run.row(9), "Proceed? (y/N): y^C");
    EXPECT_EQ(folder.read("USERS"), before);
}

// An operator's run that ends without its work because USERS is there but cannot be opened
// shows nothing on the screen, as ever; the reason is given for standard error, after the
// screen. A missing USERS is nothing to do, and says nothing.
TEST(Zeromark, AUsersThatCannotBeOpenedIsNamedAfterTheScreen) {
    struct Case {
        const char* name;
        std::function<void(TempFolder&)> arrange;
        std::uint16_t code; // 0: no line
    };
    std::vector<Case> cases{
        {"USERS missing", [](TempFolder&) {}, 0},
        {"USERS a folder", [](TempFolder& folder) { folder.makeFolder("USERS"); }, 5},
    };
#ifdef _WIN32
    // A DOS box on Windows holds the file without sharing it.
    std::FILE* held = nullptr;
    cases.push_back({"USERS held by another program",
                     [&held](TempFolder& folder) {
                         folder.write("USERS", makeUsers(3));
                         held = _fsopen(folder.pathOf("USERS").c_str(), "rb+", _SH_DENYRW);
                         ASSERT_NE(held, nullptr);
                     },
                     32});
#endif
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        c.arrange(folder);
        program::RunReport report;
        const ScreenRun run = runOnScreen(
            "y\r", [&](Console& console) { return zeromarkOn(console, kAtThePrompt, &report); });
        EXPECT_EQ(run.exitStatus, 0);
        EXPECT_EQ(run.transcript.find("Proceed?"), std::string::npos) << run.transcript;
        if (c.code == 0) {
            EXPECT_TRUE(report.reasons.empty());
        } else {
            EXPECT_EQ(report.reasons, std::vector<std::string>{lines::cannotOpen("USERS", c.code)});
        }
#ifdef _WIN32
        if (held != nullptr) {
            std::fclose(held);
            held = nullptr;
        }
#endif
    }
}

} // namespace
} // namespace mvx::zeromark
