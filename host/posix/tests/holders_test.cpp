// The look for other processes that hold files: opens for writing and every kind of lock count,
// matched by the file and not its name; reading, this process and other files do not.
#include "posix/file_holder.h"
#include "system_calls.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace mvx {
namespace {

using test::FileHolder;
using test::Hold;

// Has files held open in various ways and checks whom sys::holders reports for them. Most tests go
// through survey, which expects the request itself to succeed and leaves only the result to be
// judged. A FileHolder has to be alive during the survey, and holding() is asserted first, because
// an empty answer proves nothing when no hold was in place. The last test asks from a forked child
// instead and learns the outcome from its exit status, as a failed expectation in the child would
// not reach the parent.
sys::HolderSurvey survey(const std::vector<std::string>& paths) {
    sys::HolderSurvey found;
    EXPECT_EQ(sys::holders(paths, found), 0);
    return found;
}

TEST(Holders, EachWayOfHoldingAFileForWritingOrLockedIsFoundAndReadingIsNot) {
    struct Case {
        Hold hold;
        bool held;
        // Whether the holder is reported as locking: a plain writer is held without it.
        bool locks;
    };
    const Case cases[] = {
        {Hold::ReadOnly, false, false},     {Hold::WriteOnly, true, false},
        {Hold::ReadWrite, true, false},     {Hold::SharedFlock, true, true},
        {Hold::ExclusiveFlock, true, true}, {Hold::PosixReadLock, true, true},
        {Hold::OpenFileLock, true, true},
    };
    const test::TempFolder folder;
    folder.write("USERS", test::Bytes(10, 1));
    folder.write("EMAIL", test::Bytes(10, 2));
    // The held file stands second, so the index expected below is 1 and differs from a zeroed
    // field.
    const std::vector<std::string> paths{folder.pathOf("EMAIL"), folder.pathOf("USERS")};
    for (const Case& c : cases) {
        SCOPED_TRACE(test::holdName(c.hold));
        // Lives for one turn of the loop; a hold left over from the row before would spoil the
        // count of one.
        const FileHolder holder(folder.pathOf("USERS"), c.hold, "dosbox");
        ASSERT_TRUE(holder.holding());
        const sys::HolderSurvey found = survey(paths);
        // For other users partial may go either way, so it is checked for root only.
        if (::geteuid() == 0) {
            EXPECT_FALSE(found.partial) << "root sees every process";
        }
        if (!c.held) {
            EXPECT_TRUE(found.holders.empty());
            continue;
        }
        ASSERT_EQ(found.holders.size(), 1u);
        EXPECT_EQ(found.holders[0].file, 1u) << "the file's place among those asked";
        EXPECT_EQ(found.holders[0].process, holder.pid());
        EXPECT_EQ(found.holders[0].name, "dosbox");
        EXPECT_EQ(found.holders[0].locks, c.locks);
    }
}

TEST(Holders, AFileIsKnownByWhatItIsNotByTheNameItIsHeldUnder) {
    const test::TempFolder folder;
    folder.write("USERS", test::Bytes(10, 1));
    folder.write("OTHER", test::Bytes(10, 1));
    ASSERT_EQ(::link(folder.pathOf("USERS").c_str(), folder.pathOf("SNAPSHOT").c_str()), 0);
    // The relative target is looked up from the link's own folder, so it leads to USERS wherever
    // the temporary folder lies.
    ASSERT_EQ(::symlink("USERS", folder.pathOf("POINTER").c_str()), 0);
    struct Case {
        const char* heldAs;
        bool held;
    };
    // OTHER has the same size and bytes as USERS, so comparing contents would not pass.
    const Case cases[] = {{"SNAPSHOT", true}, {"POINTER", true}, {"OTHER", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.heldAs);
        const FileHolder holder(folder.pathOf(c.heldAs), Hold::WriteOnly);
        ASSERT_TRUE(holder.holding());
        const sys::HolderSurvey found = survey({folder.pathOf("USERS")});
        ASSERT_EQ(found.holders.size(), c.held ? 1u : 0u);
        if (c.held) {
            EXPECT_EQ(found.holders[0].process, holder.pid());
        }
    }
}

TEST(Holders, ThisProcessAndMissingFilesHoldNothing) {
    const test::TempFolder folder;
    folder.write("USERS", test::Bytes(10, 1));
    // Open for reading and writing, which counts as a hold when another process does it.
    const int own = ::open(folder.pathOf("USERS").c_str(), O_RDWR);
    ASSERT_GE(own, 0);
    const sys::HolderSurvey found = survey({folder.pathOf("USERS"), folder.pathOf("MISSING")});
    EXPECT_TRUE(found.holders.empty());
    ::close(own);
}

TEST(Holders, ManyFilesAreLookedAtInOneLookAndEachHeldOneIsNamed) {
    const test::TempFolder folder;
    std::vector<std::string> paths;
    for (int i = 0; i < 2000; ++i) {
        paths.push_back(folder.pathOf("AREA" + std::to_string(i) + ".1"));
        folder.write("AREA" + std::to_string(i) + ".1", test::Bytes(1, 0));
    }
    // The holds are taken in the opposite order to the list: the results must follow the paths, 7
    // before 1999.
    const FileHolder first(paths[1999], Hold::ReadWrite, "first");
    const FileHolder second(paths[7], Hold::ExclusiveFlock, "second");
    ASSERT_TRUE(first.holding());
    ASSERT_TRUE(second.holding());
    sys::resetCallCounts();
    const sys::HolderSurvey found = survey(paths);
    EXPECT_EQ(sys::callCount(), 1u) << "one request of the seam, whatever the number of files";
    ASSERT_EQ(found.holders.size(), 2u);
    EXPECT_EQ(found.holders[0].file, 7u);
    EXPECT_EQ(found.holders[0].name, "second");
    EXPECT_EQ(found.holders[1].file, 1999u);
    EXPECT_EQ(found.holders[1].name, "first");
}

// Another user's processes cannot be looked at: the survey says that it saw only part of the
// system. The look is made by a child turned into another user, with this (root) process among
// those it cannot see.
TEST(Holders, AnotherUsersProcessesThatCannotBeSeenMakeTheLookPartial) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root, to become another user";
    const test::TempFolder folder;
    folder.write("USERS", test::Bytes(10, 1));
    const std::string path = folder.pathOf("USERS");
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The group goes first: once the user is no longer root, the process may not change its
        // group.
        if (::setgid(65534) != 0 || ::setuid(65534) != 0)
            ::_exit(3);
        sys::HolderSurvey found;
        if (sys::holders({path}, found) != 0)
            ::_exit(4);
        ::_exit(found.partial ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: the look claimed to have seen every process";
}

} // namespace
} // namespace mvx
