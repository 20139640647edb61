// The board checker itself: each promise caught when broken, passed when kept.
#include "board_check.h"
#include "sample_board.h"
#include "screen_run.h"
#include "temp_folder.h"
#include "tool_registry.h"

#include <gtest/gtest.h>

namespace mvx::reliability {
namespace {

// The strides of a USERS record and of a file-list record, in bytes: record r starts at r times
// its stride, so USERS record 1 covers bytes 2273 to 4545.
constexpr std::size_t kUser = 2273;
constexpr std::size_t kFile = 261;

// Builds the board that a full ZEROMARK pass leaves, by putting clearedUser's result over the
// whole USERS records from 1 on. Record 0 keeps its bytes, and so does a partial record at the
// end, which the integer division drops. USERS must exist in the snapshot, as operator[] would
// otherwise add it empty.
Snapshot zeromarkDone(const Snapshot& before) {
    Snapshot after = before;
    Bytes& users = after.files["USERS"];
    for (std::size_t r = 1; r < users.size() / kUser; ++r) {
        const Bytes record(users.begin() + static_cast<std::ptrdiff_t>(r * kUser),
                           users.begin() + static_cast<std::ptrdiff_t>((r + 1) * kUser));
        const Bytes cleared = clearedUser(record);
        std::copy(cleared.begin(), cleared.end(),
                  users.begin() + static_cast<std::ptrdiff_t>(r * kUser));
    }
    return after;
}

TEST(BoardCheck, ZeromarkPromise) {
    const Snapshot& before = sampleBoard();
    ASSERT_TRUE(before.has("USERS"));
    const Snapshot done = zeromarkDone(before);
    ASSERT_NE(done, before) << "the sample board has last-read marks to clear";
    EXPECT_TRUE(checkZeromark(before, done, {0, "", 0}).ok());
    // A run may end with 0 on a board it left alone as well as on one fully cleared; what it may
    // not do is end with 0 in between, as the next case shows.
    EXPECT_TRUE(checkZeromark(before, before, {0, "", 0}).ok());

    // Half the pass done and reported as a success.
    Snapshot half = before;
    // Record 1 gets its cleared bytes and the later records stay old. Taken one by one the records
    // are all acceptable, so the verdict turns on how the run ended: a failure passes when its
    // exit status, its report line and the injected code agree, here 5, "005" and 5.
    std::copy_n(done.files.at("USERS").begin() + kUser, kUser, half.files["USERS"].begin() + kUser);
    EXPECT_FALSE(checkZeromark(before, half, {0, "", 0}).ok());
    EXPECT_TRUE(checkZeromark(before, half, {5, "Runtime error 005 at 1A2B:0040.\n", 5}).ok());
    EXPECT_FALSE(checkZeromark(before, half, {5, "no report", 5}).ok());
    EXPECT_FALSE(checkZeromark(before, half, {5, "Runtime error 005 at 1A2B:0040.\n", 29}).ok());

    Snapshot torn = half;
    torn.files["USERS"][kUser + 600] = 0x55; // a last-read pointer neither old nor cleared
    torn.files["USERS"][kUser + 601] = 0x55;
    EXPECT_FALSE(checkZeromark(before, torn, {5, "Runtime error 005 at 1A2B:0040.", 5}).ok());
    Snapshot other = done;
    // Flipping a bit changes the byte whatever it held, so the case does not depend on the
    // contents of the sample EMAIL.
    other.files["EMAIL"][0] ^= 1;
    EXPECT_FALSE(checkZeromark(before, other, {0, "", 0}).ok());
    Snapshot grown = done;
    grown.files["STRAY"] = {1};
    EXPECT_FALSE(checkZeromark(before, grown, {0, "", 0}).ok());
}

// A run's lock files are not the board's: a snapshot leaves them out.
TEST(BoardCheck, SnapshotsLeaveLockFilesOut) {
    const test::TempFolder folder;
    restoreSnapshot(folder.path(), sampleBoard());
    for (const char* lock : {"USERS.LCK", "areas.lck", "EMAIL.LCK"})
        test::TempFolder::writeHere(lock, "");
    // Empty like the lock files above, but .LCK is not the end of its name, so it must stay in the
    // snapshot. The names above also mix upper and lower case, since both count as lock files.
    test::TempFolder::writeHere("USERS.LCK2", "");
    Snapshot expected = sampleBoard();
    expected.files["USERS.LCK2"] = {};
    EXPECT_EQ(takeSnapshot(folder.path()), expected);
}

TEST(BoardCheck, UnchangedPromise) {
    Snapshot before;
    before.files["USERS"] = {1, 2, 3};
    before.files["AREA1.1"] = {4};
    EXPECT_TRUE(checkUnchanged(before, before, {0, "", 0}).ok());
    struct Case {
        const char* what;
        void (*change)(Snapshot&);
        const char* problem;
    };
    // The texts are compared whole, so a reworded message in the checker must be changed here too.
    // The file made is empty on purpose: its presence is the problem, whatever it holds.
    const Case cases[] = {
        {"a byte changed", [](Snapshot& s) { s.files["USERS"][1] = 9; },
         "USERS was changed, and it is not the tool's to change"},
        {"a file removed", [](Snapshot& s) { s.files.erase("AREA1.1"); }, "AREA1.1 is gone"},
        {"a file made", [](Snapshot& s) { s.files["USERS.TMP"] = {}; }, "USERS.TMP was created"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Snapshot after = before;
        c.change(after);
        const Verdict verdict = checkUnchanged(before, after, {0, "", 0});
        // ASSERT rather than EXPECT, because front() on an empty list of problems would be
        // undefined.
        ASSERT_EQ(verdict.problems.size(), 1u) << verdict.text();
        EXPECT_EQ(verdict.problems.front(), c.problem);
    }
}

TEST(BoardCheck, TollsetPromise) {
    const Snapshot& before = sampleBoard();
    const std::int16_t factor = uploadFactorOf(before);
    ASSERT_GE(factor, 1);
    Snapshot done = before;
    for (auto& [name, bytes] : done.files) {
        if (!isFileListName(name))
            continue;
        // Steps over whole records, leaving a shorter tail as it was: in a list of 600 bytes the
        // records at 0 and 261 are recosted and the last 78 bytes stay.
        for (std::size_t r = 0; r + kFile <= bytes.size(); r += kFile) {
            const Bytes record(bytes.begin() + static_cast<std::ptrdiff_t>(r),
                               bytes.begin() + static_cast<std::ptrdiff_t>(r + kFile));
            const Bytes recosted = recostedFile(record, factor);
            std::copy(recosted.begin(), recosted.end(),
                      bytes.begin() + static_cast<std::ptrdiff_t>(r));
        }
    }
    // If nothing had changed, done would equal before, and the cases below that expect done to be
    // refused under status 2 or 75 would have nothing to catch.
    ASSERT_NE(done, before) << "the sample board has costs to change";
    EXPECT_TRUE(checkTollset(before, done, {0, "", 0}).ok());
    EXPECT_TRUE(checkTollset(before, before, {0, "", 0}).ok());
    EXPECT_FALSE(checkTollset(before, done, {3, "", 0}).ok()) << "TOLLSET always ends normally";
    for (const int changedNothing : {2, 75}) {
        SCOPED_TRACE(changedNothing);
        EXPECT_TRUE(checkTollset(before, before, {changedNothing, "", 0}).ok());
        EXPECT_FALSE(checkTollset(before, done, {changedNothing, "", 0}).ok());
    }

    Snapshot otherByte = done;
    otherByte.files["AREA1.1"][5] ^= 0xFF;
    EXPECT_FALSE(checkTollset(before, otherByte, {0, "", 0}).ok());
    Snapshot shifted = before; // record 0 written over record 1, as a failed seek would
    // The bytes written are a valid recosted record, but in the wrong place: a record is compared
    // with the one that stood at the same position before.
    std::copy_n(done.files.at("AREA1.1").begin(), kFile, shifted.files["AREA1.1"].begin() + kFile);
    EXPECT_FALSE(checkTollset(before, shifted, {0, "", 0}).ok());
    Snapshot longer = done;
    // Adds one record's length of zero bytes, so the list grows by a whole record rather than by a
    // ragged tail.
    longer.files["AREA1.1"].resize(longer.files["AREA1.1"].size() + kFile);
    EXPECT_FALSE(checkTollset(before, longer, {0, "", 0}).ok());
    // The number after the area may have several digits and the case is free, but the part after
    // the dot stops at 5, and AREADIR has no number after AREA.
    EXPECT_TRUE(isFileListName("Area12.5"));
    EXPECT_FALSE(isFileListName("AREA1.6"));
    EXPECT_FALSE(isFileListName("AREADIR.1"));
}

TEST(BoardCheck, PackedSetWorkedOutByHand) {
    UserSet set;
    set.hasEmail = true;
    // A handle length of 0 in the first byte marks a deleted user. The fill byte tells the records
    // apart after they have moved.
    auto user = [](std::uint8_t handleLength, std::uint8_t fill) {
        Bytes record(kUser, fill);
        record[0] = handleLength;
        return record;
    };
    for (const Bytes& record : {user(3, 0x10), user(4, 0x11), user(0, 0x12), user(5, 0x13)})
        set.users.insert(set.users.end(), record.begin(), record.end());
    // The user number sits at bytes 78 and 79 of an 84-byte mail, low byte first, so -1 is stored
    // as FF FF.
    for (const int number : {3, 2, 1, 7, -1}) {
        Bytes mail(84, 0x20);
        mail[78] = static_cast<std::uint8_t>(number & 0xFF);
        mail[79] = static_cast<std::uint8_t>((number >> 8) & 0xFF);
        set.email.insert(set.email.end(), mail.begin(), mail.end());
    }
    set.email.push_back(0x77); // a partial record travels along
    const UserSet packed = packedSet(set);
    ASSERT_EQ(packed.users.size(), 3 * kUser);
    // Slot 2 is deleted, so the user from slot 3 moves down to slot 2. Byte 0 holds the handle
    // length, so the fill is looked for at byte 1 of the record, 4547 in the file.
    EXPECT_EQ(packed.users[2 * kUser + 1], 0x13);
    ASSERT_EQ(packed.index.size(), 3 * 36u);
    // Index entries are 36 bytes long, so 72 is the start of entry 2, which begins with the moved
    // user's handle length.
    EXPECT_EQ(packed.index[72], 5);
    ASSERT_EQ(packed.email.size(), set.email.size());
    // 3 becomes 2; 2 names a deleted slot, so its mail goes to no user
    const std::int16_t expected[] = {2, 0, 1, 7, -1};
    for (std::size_t m = 0; m < 5; ++m) {
        SCOPED_TRACE(m);
        // The two bytes join as an int, so FF FF gives 65535 until the cast turns it into -1. User
        // 1 lies below the deleted slot and keeps its number; 7 and -1 name no slot and stay as
        // they are.
        EXPECT_EQ(
            static_cast<std::int16_t>(packed.email[m * 84 + 78] | (packed.email[m * 84 + 79] << 8)),
            expected[m]);
    }
    EXPECT_EQ(packed.email.back(), 0x77);
}

TEST(BoardCheck, SlimrollPromise) {
    const Snapshot& before = sampleBoard();
    const UserSet packed = packedSet(userSetOf(before, {}));
    ASSERT_NE(packed.users, before.files.at("USERS")) << "the sample board has deleted users";
    Snapshot done = before;
    done.files["USERS"] = packed.users;
    done.files["USERINDX"] = packed.index;
    done.files["EMAIL"] = packed.email;
    EXPECT_TRUE(checkSlimroll(before, done, {0, "", 0}, Leftovers::Forbidden).ok());
    EXPECT_TRUE(checkSlimroll(before, before, {3, "", 0}, Leftovers::Forbidden).ok());
    EXPECT_FALSE(checkSlimroll(before, done, {3, "", 0}, Leftovers::Forbidden).ok());

    Snapshot mixed = done;
    // New USERS and USERINDX beside the old EMAIL, with no journal to finish the job. Allowing
    // leftovers does not excuse such a mix.
    mixed.files["EMAIL"] = before.files.at("EMAIL");
    EXPECT_FALSE(checkSlimroll(before, mixed, {0, "", 0}, Leftovers::UntilNextRun).ok());
    Snapshot halfway = mixed;
    // With a journal present, the packed EMAIL still waiting as a temporary, and status 4 with the
    // request to run again, the same mix is accepted, but not on a board that should be settled.
    // The journal's three bytes are arbitrary.
    halfway.files["SLIMROLL.JNL"] = {1, 2, 3};
    halfway.files["EMAIL.TMP"] = packed.email;
    EXPECT_TRUE(checkSlimroll(before, halfway, {4, "Run SLIMROLL again to finish.", 0},
                              Leftovers::UntilNextRun)
                    .ok());
    EXPECT_FALSE(checkSlimroll(before, halfway, {4, "Run SLIMROLL again to finish.", 0},
                               Leftovers::Forbidden)
                     .ok());
    Snapshot leftover = before;
    // Lower case and empty, yet still a leftover: the name decides, in either case.
    leftover.files["users.tmp"] = {};
    EXPECT_FALSE(checkSlimroll(before, leftover, {3, "", 0}, Leftovers::Forbidden).ok());
    EXPECT_TRUE(checkSlimroll(before, leftover, {3, "", 0}, Leftovers::UntilNextRun).ok());
}

// A tool added to the registry is held to a promise here too: its checker
// is written, and a clean run of the tool over the sample board keeps it.
TEST(ToolsUnderTest, EveryRegisteredToolHasACheckerThatACleanRunKeeps) {
    // Catches a tool that was registered without an entry in toolsUnderTest, which the loop below
    // would otherwise pass over silently.
    ASSERT_EQ(toolsUnderTest().size(), program::registeredTools().size());
    for (const ToolUnderTest& tool : toolsUnderTest()) {
        SCOPED_TRACE(tool.title());
        ASSERT_NE(tool.check, nullptr)
            << "write its promise in " << tool.tool->name << "/tests/promise.cpp";
        const test::TempFolder folder;
        restoreSnapshot(folder.path(), sampleBoard());
        const test::ScreenRun run =
            test::runOnScreen("y\r", [&tool](Console& console) { return runTool(tool, console); });
        const Snapshot after = takeSnapshot(folder.path());
        EXPECT_EQ(run.exitStatus, 0) << run.transcript;
        // Works both ways: a tool said to change the board must have changed it, and one said not
        // to must have left it equal. Without this, a run that did nothing could still satisfy its
        // checker.
        EXPECT_EQ(after != sampleBoard(), tool.changesBoard) << "the run did its work";
        const Verdict verdict = tool.check(
            sampleBoard(), after, {run.exitStatus, run.transcript, 0}, Leftovers::Forbidden);
        EXPECT_TRUE(verdict.ok()) << verdict.text();
        // Only some tools have this second check, which judges the finished board without looking
        // at how the run ended.
        if (tool.checkFinished != nullptr) {
            const Verdict finished = tool.checkFinished(sampleBoard(), after);
            EXPECT_TRUE(finished.ok()) << finished.text();
        }
    }
}

} // namespace
} // namespace mvx::reliability
