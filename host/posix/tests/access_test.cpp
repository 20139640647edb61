// The POSIX table's access facts (owner, group, mode, ACL, extended attributes) read from one
// file and given to another, who may give which owner, and the standard streams closed at start.
#include "special_entries.h"
#include "system_calls.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace mvx {
namespace {

using Attribute = sys::AccessFacts::Attribute;

// A POSIX ACL as the kernel keeps it in system.posix_acl_*: a version, then (tag, permissions,
// id) entries in tag order.
std::string aclBytes(std::initializer_list<std::array<std::uint32_t, 3>> entries) {
    std::string bytes;
    const auto put = [&bytes](std::uint32_t value, int size) {
        for (int i = 0; i < size; ++i)
            bytes += static_cast<char>((value >> (8 * i)) & 0xFF);
    };
    put(2, 4);
    for (const auto& [tag, permissions, id] : entries) {
        put(tag, 2);
        put(permissions, 2);
        put(id, 4);
    }
    return bytes;
}
constexpr std::uint32_t kUserObject = 0x01, kUser = 0x02, kGroupObject = 0x04, kMask = 0x10,
                        kOther = 0x20, kNoId = 0xFFFFFFFF;

std::string attribute(const char* path, const char* name) {
    char value[256];
    const ssize_t got = ::lgetxattr(path, name, value, sizeof value);
    return got < 0 ? std::string("<none>") : std::string(value, static_cast<std::size_t>(got));
}

struct stat statOf(const char* path) {
    struct stat info {};
    EXPECT_EQ(::lstat(path, &info), 0) << path;
    return info;
}

// Makes a file as a fresh temporary is made, gives it FROM's facts, and closes it.
sys::HostError replacementOf(const char* from, const char* to) {
    sys::AccessFacts facts;
    if (const sys::HostError error = sys::readAccess(from, facts))
        return error;
    sys::FileHandle handle = sys::kNoHandle;
    if (const sys::HostError error = sys::open(to, sys::OpenMode::CreateNew, handle))
        return error;
    const sys::HostError error = sys::applyAccess(handle, facts);
    sys::close(handle);
    return error;
}

class PosixAccess : public ::testing::Test {
protected:
    test::TempFolder folder;
};

// Mode and extended attributes as any user keeps them on its own files: exactly, whatever the
// umask; what the new file got from its folder and the old one lacks is taken away again.
TEST_F(PosixAccess, ANewFileGetsTheModeAndAttributesOfTheOldExactly) {
    const std::string acl = aclBytes({{kUserObject, 6, kNoId},
                                      {kUser, 6, test::kOtherUser},
                                      {kGroupObject, 4, kNoId},
                                      {kMask, 6, kNoId},
                                      {kOther, 0, kNoId}});
    struct Case {
        const char* name;
        mode_t mode;
        std::vector<Attribute> attributes;
    };
    const std::vector<Case> cases = {
        {"plain bits", 0640, {}},
        {"group-writable, set-group-id", 02660, {}},
        {"an attribute of the user", 0600, {{"user.board", "main"}, {"user.empty", ""}}},
        {"an access ACL", 0660, {{"system.posix_acl_access", acl}}},
    };
    // A default ACL on the folder gives every new file an access ACL of its own.
    folder.makeFolder("inherits");
    const std::string defaultAcl = aclBytes({{kUserObject, 7, kNoId},
                                             {kUser, 7, test::kOtherUser},
                                             {kGroupObject, 7, kNoId},
                                             {kMask, 7, kNoId},
                                             {kOther, 7, kNoId}});
    const bool aclsHere = ::setxattr("inherits", "system.posix_acl_default", defaultAcl.data(),
                                     defaultAcl.size(), 0) == 0;
    std::string unkept;
    for (const Case& c : cases) {
        for (const char* place : {".", "inherits"}) {
            SCOPED_TRACE(std::string(c.name) + " in " + place);
            const std::string old = std::string(place) + "/OLD";
            const std::string fresh = std::string(place) + "/NEW";
            folder.write(old, {1, 2, 3});
            ::removexattr(old.c_str(), "system.posix_acl_access"); // the folder's, not the case's
            ASSERT_EQ(::chmod(old.c_str(), c.mode), 0);
            bool supported = true;
            for (const Attribute& a : c.attributes)
                supported = supported && ::setxattr(old.c_str(), a.name.c_str(), a.value.data(),
                                                    a.value.size(), 0) == 0;
            if (!supported || (std::string(place) != "." && !aclsHere)) {
                ::unlink(old.c_str());
                unkept += std::string(unkept.empty() ? "" : "; ") + c.name + " in " + place;
                continue;
            }
            sys::AccessFacts facts;
            ASSERT_EQ(sys::readAccess(old.c_str(), facts), 0);
            EXPECT_EQ(facts.mode, c.mode);
            EXPECT_EQ(facts.owner, ::geteuid());
            EXPECT_EQ(facts.attributes, c.attributes);
            if (std::string(place) != ".") {
                folder.write(fresh, {});
                EXPECT_NE(attribute(fresh.c_str(), "system.posix_acl_access"), "<none>")
                    << "a new file here has an ACL from its folder";
                ::unlink(fresh.c_str());
            }
            const mode_t umask = ::umask(077);
            EXPECT_EQ(replacementOf(old.c_str(), fresh.c_str()), 0);
            ::umask(umask);
            EXPECT_EQ(statOf(fresh.c_str()).st_mode & 07777, c.mode);
            for (const char* name : {"user.board", "user.empty", "system.posix_acl_access"})
                EXPECT_EQ(attribute(fresh.c_str(), name), attribute(old.c_str(), name)) << name;
            ::unlink(old.c_str());
            ::unlink(fresh.c_str());
        }
    }
    if (!unkept.empty())
        GTEST_SKIP() << "this file system keeps no such attribute: " << unkept;
}

// Root gives the new file the old one's owner and group (the change of owner clearing no set-id
// bit of the old mode) and keeps trusted attributes too.
TEST_F(PosixAccess, RootKeepsOwnerGroupAndTrustedAttributes) {
    if (!test::runningAsRoot())
        GTEST_SKIP() << "needs root: files of another owner, trusted attributes";
    folder.write("OLD", {1});
    ASSERT_EQ(::chown("OLD", test::kOtherUser, test::kOtherGroup), 0);
    ASSERT_EQ(::chmod("OLD", 06664), 0);
    const bool trusted = ::setxattr("OLD", "trusted.board", "t", 1, 0) == 0;
    sys::AccessFacts facts;
    ASSERT_EQ(sys::readAccess("OLD", facts), 0);
    EXPECT_EQ(facts.ownerName, "nobody");
    EXPECT_EQ(replacementOf("OLD", "NEW"), 0);
    const struct stat made = statOf("NEW");
    EXPECT_EQ(made.st_uid, test::kOtherUser);
    EXPECT_EQ(made.st_gid, test::kOtherGroup);
    EXPECT_EQ(made.st_mode & 07777, 06664u);
    if (trusted) {
        EXPECT_EQ(attribute("NEW", "trusted.board"), "t");
    }
    sys::OwnershipReach reach;
    ASSERT_EQ(sys::ownershipReach(facts, reach), 0);
    EXPECT_TRUE(reach.owner && reach.group);
    EXPECT_EQ(reach.operatorName, "root");
}

// Any other user gives its files only itself as owner and only its own groups; an attribute
// the old file has and the new one cannot take is a failure, not a silent loss.
TEST_F(PosixAccess, AnotherUserReachesOnlyItsOwnOwnerAndGroups) {
    if (!test::runningAsRoot())
        GTEST_SKIP() << "needs root: a second user to run as";
    ASSERT_EQ(::chmod(".", 0777), 0);
    const int answer = test::runAsUser(test::kOtherUser, test::kOtherGroup, {100}, [] {
        struct Case {
            std::uint32_t owner, group;
            bool ownerReached, groupReached;
        };
        for (const Case c :
             {Case{test::kOtherUser, test::kOtherGroup, true, true},
              Case{test::kOtherUser, 100, true, true}, Case{test::kOtherUser, 0, true, false},
              Case{0, test::kOtherGroup, false, true}}) {
            sys::AccessFacts facts;
            facts.owner = c.owner;
            facts.group = c.group;
            sys::OwnershipReach reach;
            if (sys::ownershipReach(facts, reach) != 0 || reach.owner != c.ownerReached ||
                reach.group != c.groupReached || reach.operatorName != "nobody")
                return 1;
        }
        sys::AccessFacts facts;
        facts.owner = test::kOtherUser;
        facts.group = test::kOtherGroup;
        facts.mode = 0640;
        facts.attributes = {{"trusted.board", "t"}};
        sys::FileHandle handle = sys::kNoHandle;
        if (sys::open("NEW", sys::OpenMode::CreateNew, handle) != 0)
            return 2;
        const sys::HostError error = sys::applyAccess(handle, facts);
        sys::close(handle);
        if (error != EPERM)
            return 3;
        facts.owner = 0; // another owner than itself
        facts.attributes.clear();
        if (sys::open("OTHER", sys::OpenMode::CreateNew, handle) != 0)
            return 4;
        const sys::HostError chownError = sys::applyAccess(handle, facts);
        sys::close(handle);
        return chownError == EPERM ? 0 : 5;
    });
    EXPECT_EQ(answer, 0);
}

// Standard streams the process started without are the null device before anything else is
// opened, and remembered: a file opened next never takes their numbers.
TEST(StandardStreams, ClosedOnesBecomeTheNullDeviceAndAreRemembered) {
    const test::TempFolder folder;
    struct stat null {};
    ASSERT_EQ(::stat("/dev/null", &null), 0);
    for (const unsigned closed : {0u, 1u, 2u, 5u, 7u}) {
        SCOPED_TRACE(closed);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            for (int stream = 0; stream < 3; ++stream)
                if ((closed & (1u << stream)) != 0)
                    ::close(stream);
            if (sys::openStandardStreams() != 0)
                ::_exit(1);
            for (int stream = 0; stream < 3; ++stream) {
                struct stat info {};
                const bool wasClosed = (closed & (1u << stream)) != 0;
                if (::fstat(stream, &info) != 0 ||
                    sys::standardStreamClosedAtStart(stream) != wasClosed)
                    ::_exit(2);
                if (wasClosed && info.st_rdev != null.st_rdev)
                    ::_exit(3);
            }
            if (sys::standardStreamClosedAtStart(3) || sys::standardStreamClosedAtStart(-1))
                ::_exit(4);
            sys::FileHandle handle = sys::kNoHandle;
            if (sys::open("FILE", sys::OpenMode::CreateOrCut, handle) != 0 || handle < 3)
                ::_exit(5);
            ::_exit(0);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0);
    }
}

} // namespace
} // namespace mvx
