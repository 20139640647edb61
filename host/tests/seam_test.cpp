// The system-call seam: counting, failing the Nth call once or onward, faults from the environment.
#include "system_calls.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <vector>

namespace mvx {
namespace {

using sys::Call;

// Errors as fault plans name them, the same situation on either host.
const sys::HostError kAccessDenied = sys::errorFromName("EACCES");
const sys::HostError kBadHandle = sys::errorFromName("EBADF");
const sys::HostError kDiskFull = sys::errorFromName("ENOSPC");
const sys::HostError kIoError = sys::errorFromName("EIO");
const sys::HostError kQuota = sys::errorFromName("EDQUOT");

class SeamTest : public ::testing::Test {
protected:
    SeamTest() {
        sys::disarmFault();
        sys::resetCallCounts();
    }
    ~SeamTest() override {
        sys::disarmFault();
        test::unsetEnvironment("MORVALUX_FAULT");
        test::unsetEnvironment("MORVALUX_CALL_COUNT");
    }

    // Five lookups of a folder that is there; which of them failed, and with what.
    static std::vector<sys::HostError> fiveLookups() {
        std::vector<sys::HostError> errors;
        for (int i = 0; i < 5; ++i) {
            sys::PathFacts facts;
            errors.push_back(sys::pathFacts(".", facts));
        }
        return errors;
    }

    test::TempFolder folder;
};

TEST_F(SeamTest, CallsAreCountedInAllAndByKind) {
    folder.write("F", test::Bytes(8, 1));
    sys::FileHandle handle = sys::kNoHandle;
    ASSERT_EQ(sys::open("F", sys::OpenMode::ReadWrite, handle), 0);
    char byte = 0;
    std::size_t got = 0;
    EXPECT_EQ(sys::readAt(handle, &byte, 1, 0, got), 0);
    EXPECT_EQ(sys::readAt(handle, &byte, 1, 7, got), 0);
    EXPECT_EQ(got, 1u);
    sys::FileOffset size = 0;
    EXPECT_EQ(sys::fileSize(handle, size), 0);
    EXPECT_EQ(size, 8);
    EXPECT_EQ(sys::close(handle), 0);
    EXPECT_EQ(sys::callCount(), 5u);
    EXPECT_EQ(sys::callCount(Call::Open), 1u);
    EXPECT_EQ(sys::callCount(Call::Read), 2u);
    EXPECT_EQ(sys::callCount(Call::FileSize), 1u);
    EXPECT_EQ(sys::callCount(Call::Close), 1u);
    EXPECT_EQ(sys::callCount(Call::Write), 0u);
    EXPECT_EQ(sys::changeFolder("."), 0);
    EXPECT_EQ(sys::callCount(Call::ChangeFolder), 1u);
    EXPECT_STREQ(sys::callName(Call::ChangeFolder), "chdir");
    sys::armFault({sys::FaultMode::FailOnce, sys::callCount() + 1, kAccessDenied});
    EXPECT_EQ(sys::changeFolder("."), kAccessDenied);
    sys::disarmFault();
    sys::resetCallCounts();
    EXPECT_EQ(sys::callCount(), 0u);
    EXPECT_EQ(sys::callCount(Call::Read), 0u);
}

TEST_F(SeamTest, TheNthCallFailsOnceOrFromThenOn) {
    sys::armFault({sys::FaultMode::FailOnce, 2, kDiskFull});
    EXPECT_EQ(fiveLookups(), (std::vector<sys::HostError>{0, kDiskFull, 0, 0, 0}));
    sys::resetCallCounts();
    sys::armFault({sys::FaultMode::FailOnward, 3, kIoError});
    EXPECT_EQ(fiveLookups(), (std::vector<sys::HostError>{0, 0, kIoError, kIoError, kIoError}));
    sys::disarmFault();
    EXPECT_EQ(fiveLookups(), (std::vector<sys::HostError>(5, 0)));
}

TEST_F(SeamTest, FaultsComeFromTheEnvironment) {
    test::setEnvironment("MORVALUX_FAULT", "4:EACCES:once");
    sys::installFaultsFromEnvironment();
    EXPECT_EQ(fiveLookups(), (std::vector<sys::HostError>{0, 0, 0, kAccessDenied, 0}));
    sys::resetCallCounts();
    test::setEnvironment("MORVALUX_FAULT", "2:EDQUOT:onward");
    sys::installFaultsFromEnvironment();
    EXPECT_EQ(fiveLookups(), (std::vector<sys::HostError>{0, kQuota, kQuota, kQuota, kQuota}));
    sys::disarmFault();
    sys::resetCallCounts();
    // A plan that cannot be read arms nothing.
    for (const char* bad : {"0:EIO:once", "x:EIO", "3:ENOTANERROR:once", "3"}) {
        SCOPED_TRACE(bad);
        test::setEnvironment("MORVALUX_FAULT", bad);
        sys::installFaultsFromEnvironment();
        EXPECT_EQ(fiveLookups(), (std::vector<sys::HostError>(5, 0)));
        sys::resetCallCounts();
    }
}

// The calls that keep a replacement's access, share a lock, settle the standard streams and look
// for the holders of files are counted under kinds of their own, and a plan makes each of them fail
// before it acts.
TEST_F(SeamTest, EachNewKindOfCallIsCountedAndCanBeFailed) {
    folder.write("F", test::Bytes(3, 1));
    sys::FileHandle handle = sys::kNoHandle;
    ASSERT_EQ(sys::open("F", sys::OpenMode::ReadWrite, handle), 0);
    sys::AccessFacts facts;
    ASSERT_EQ(sys::readAccess("F", facts), 0);
    struct Case {
        Call kind;
        const char* name;
        std::function<sys::HostError()> call;
    };
    const std::vector<Case> cases = {
        {Call::LockShared, "shlock", [handle] { return sys::lockShared(handle); }},
        {Call::ReadAccess, "getaccess",
         [] {
             sys::AccessFacts read;
             return sys::readAccess("F", read);
         }},
        {Call::ApplyAccess, "setaccess",
         [handle, &facts] { return sys::applyAccess(handle, facts); }},
        {Call::OwnershipReach, "idcheck",
         [&facts] {
             sys::OwnershipReach reach;
             return sys::ownershipReach(facts, reach);
         }},
        {Call::StandardStreams, "stdnull", [] { return sys::openStandardStreams(); }},
        {Call::Holders, "holders",
         [] {
             sys::HolderSurvey survey;
             return sys::holders({"F"}, survey);
         }},
        {Call::UserIdentity, "whois",
         [] {
             // Windows cannot tell, which is its answer and no fault.
             sys::UserIdentity identity;
             const sys::HostError error = sys::userIdentity(nullptr, identity);
             return sys::kindOf(error) == sys::ErrorKind::Unsupported ? 0 : error;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_STREQ(sys::callName(c.kind), c.name);
        sys::resetCallCounts();
        EXPECT_EQ(c.call(), 0);
        sys::armFault({sys::FaultMode::FailOnce, sys::callCount() + 1, kDiskFull});
        EXPECT_EQ(c.call(), kDiskFull);
        sys::disarmFault();
        EXPECT_EQ(sys::callCount(c.kind), 2u);
        EXPECT_EQ(sys::callCount(), 2u);
    }
    EXPECT_EQ(sys::close(handle), 0);
}

// A plan's error names the situation, whatever the host's own numbers: the board shows the same
// DOS code for it on either host, and a name no plan knows is no error.
TEST_F(SeamTest, ErrorNamesOfFaultPlansGiveTheSameCodesOnEitherHost) {
    struct Case {
        const char* name;
        std::uint16_t code;
    };
    const Case cases[] = {
        {"EIO", 162}, {"ENOSPC", 101}, {"EDQUOT", 101}, {"EROFS", 150}, {"EACCES", 5},
        {"EPERM", 5}, {"ENOENT", 2},   {"EMFILE", 4},   {"EXDEV", 17},  {"EBADF", 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const sys::HostError error = sys::errorFromName(c.name);
        EXPECT_NE(error, 0);
        EXPECT_EQ(sys::dosCodeOf(error), c.code);
    }
    EXPECT_EQ(sys::errorFromName("eio"), 0);
    EXPECT_EQ(sys::errorFromName("ENOTANERROR"), 0);
    EXPECT_EQ(sys::errorFromName(""), 0);
}

// A failing close or folder close still releases what it closes.
TEST_F(SeamTest, AFailedCloseStillReleasesTheHandle) {
    folder.write("F", test::Bytes(3, 1));
    sys::FileHandle handle = sys::kNoHandle;
    ASSERT_EQ(sys::open("F", sys::OpenMode::ReadOnly, handle), 0);
    sys::armFault({sys::FaultMode::FailOnce, sys::callCount() + 1, kIoError});
    EXPECT_EQ(sys::close(handle), kIoError);
    sys::disarmFault();
    EXPECT_EQ(sys::realTable().close(handle), kBadHandle) << "closed by the failed close";
}

// The facts of a path carry the file's number of names, by either call: what a tool that writes
// in place needs to keep a hard-linked snapshot whole.
TEST_F(SeamTest, PathFactsCountTheNamesOfAFile) {
    folder.write("ONE", test::Bytes(3, 1));
    folder.write("SHARED", test::Bytes(3, 2));
    std::filesystem::create_hard_link("SHARED", "SECOND");
    std::filesystem::create_hard_link("SHARED", "THIRD");
    struct Case {
        const char* name;
        std::uint32_t names;
    };
    const Case cases[] = {{"ONE", 1}, {"SHARED", 3}, {"SECOND", 3}, {"THIRD", 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sys::PathFacts followed;
        sys::PathFacts entry;
        ASSERT_EQ(sys::pathFacts(c.name, followed), 0);
        ASSERT_EQ(sys::linkFacts(c.name, entry), 0);
        EXPECT_EQ(followed.names, c.names);
        EXPECT_EQ(entry.names, c.names);
    }
    std::filesystem::remove("THIRD");
    sys::PathFacts after;
    ASSERT_EQ(sys::linkFacts("SHARED", after), 0);
    EXPECT_EQ(after.names, 2u) << "a name removed is counted off";
}

} // namespace
} // namespace mvx
