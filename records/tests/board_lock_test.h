// The board-lock tests' fixture and their table of lock files, on either host: what lies where
// the lock file goes, and what a lock, a second holder and the entry left behind make of it.
#pragma once

#include "board_lock.h"
#include "file_entries.h"
#include "io_status.h"
#include "system_calls.h"
#include "temp_folder.h"
#include "test_files.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace mvx::test {

// The handles this process holds open, where the host lists them (Linux's /proc/self/fd);
// Windows has no such list, and the cases there check everything but the count.
inline std::optional<std::size_t> openHandles() {
#ifdef _WIN32
    return std::nullopt;
#else
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd"))
        ++count;
    return count;
#endif
}

class BoardLockTest : public DataLayerTest {
protected:
    ~BoardLockTest() override { sys::restoreRealTable(); }
};

struct LockFileCase {
    const char* name;
    std::function<void()> lay; // besides USERS
    std::function<void()> standIns;
    LockResult result;
    std::uint16_t code;
    const char* reason;
    sys::EntryKind lockFile; // USERS.LCK afterwards
};

// Each case in a scratch folder of its own, beside USERS and outside/TARGET: the lock's answer,
// code and reason, a second holder kept off while the first holds it, nothing left open, the
// lock file never written, and neither the guarded file nor a link's target touched.
inline void checkLockFiles(const std::vector<LockFileCase>& cases) {
    limitRunTime(20); // an open that waits on a pipe would hang here
    for (const LockFileCase& c : cases) {
        SCOPED_TRACE(c.name);
        const TempFolder scratch;
        scratch.makeFolder("outside");
        scratch.write("outside/TARGET", Bytes(4, 9));
        scratch.write("USERS", Bytes(10, 1));
        c.lay();
        c.standIns();
        const std::optional<std::size_t> handlesBefore = openHandles();
        {
            BoardLock first;
            EXPECT_EQ(first.acquire("USERS.LCK"), c.result);
            EXPECT_EQ(takeIoStatus(), c.code);
            EXPECT_EQ(first.code(), c.code);
            EXPECT_EQ(first.reason(), c.reason);
            EXPECT_EQ(first.held(), c.result == LockResult::Held);
            if (c.result == LockResult::Held) {
                BoardLock second;
                EXPECT_EQ(second.acquire("USERS.LCK"), LockResult::Busy);
                EXPECT_FALSE(second.held());
                first.release();
                EXPECT_EQ(second.acquire("USERS.LCK"), LockResult::Held);
            } else {
                EXPECT_FALSE(first.held());
            }
            EXPECT_EQ(takeIoStatus(), 0);
        }
        if (handlesBefore) {
            EXPECT_EQ(openHandles(), handlesBefore) << "every handle a lock opened is closed again";
        }
        sys::restoreRealTable();
        const EntryFacts lockFile = entryFactsOf("USERS.LCK");
        EXPECT_EQ(lockFile.kind, c.lockFile);
        if (c.lockFile == sys::EntryKind::PlainFile) {
            EXPECT_LE(lockFile.size, 1u) << "a lock file is never written";
        }
        EXPECT_EQ(scratch.read("outside/TARGET"), Bytes(4, 9));
        EXPECT_EQ(scratch.entries("outside"), std::vector<std::string>{"TARGET"});
        EXPECT_EQ(scratch.read("USERS"),
                  c.name == std::string("no USERS beside it") ? Bytes{} : Bytes(10, 1))
            << "the guarded file is never opened";
        takeIoStatus();
    }
    limitRunTime(0);
}

} // namespace mvx::test
