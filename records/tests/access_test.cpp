// A replacement's access: the temporary gets the owner, group, mode and attributes of the file it
// replaces, and whether this user can give it the owner is known before anything is written.
#include "dos_error.h"
#include "file_entries.h"
#include "io_status.h"
#include "record_file.h"
#include "special_entries.h"
#include "system_calls.h"
#include "temp_folder.h"
#include "test_files.h"

#include <gtest/gtest.h>

#include <string>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace mvx {
namespace {

using test::Bytes;

constexpr std::uint16_t kSize = 10;

// lstat, so a link is described itself and not its target. A failed call fails the test but still
// returns, with every field zero.
struct stat statOf(const char* path) {
    struct stat info {};
    EXPECT_EQ(::lstat(path, &info), 0) << path;
    return info;
}

// USERS.TMP made new as a run makes it, given the access of original, closed.
std::uint16_t temporaryTakingAccessOf(const char* original) {
    // createNew refuses a name that exists, so a test must unlink USERS.TMP before calling this
    // again. The code is taken before the close, which could overwrite it, and taken once more
    // after it so that nothing leaks into the next check.
    RecordFile temporary;
    temporary.setName("USERS.TMP");
    temporary.createNew(kSize);
    temporary.copyAccessFrom(original);
    const std::uint16_t code = takeIoStatus();
    temporary.close();
    takeIoStatus();
    return code;
}

class AccessTest : public test::DataLayerTest {};

TEST_F(AccessTest, TheTemporaryGetsTheModeAndAttributesOfTheFileItReplaces) {
    // Spelt Users here and asked for as USERS below, so the original has to be found without
    // regard to case.
    folder.write("Users", Bytes(kSize, 1));
    ASSERT_EQ(::chmod("Users", 0660), 0);
    // Some file systems take no user attributes; there only the mode is checked.
    const bool attributes = ::setxattr("Users", "user.board", "main", 4, 0) == 0;
    // Under this mask a new file could have no more than 0600, so 0660 can only come from the
    // access being copied. The earlier mask is kept for the check of a file without an original.
    const mode_t umask = ::umask(077);
    EXPECT_EQ(temporaryTakingAccessOf("USERS"), 0);
    ::umask(umask);
    EXPECT_EQ(statOf("USERS.TMP").st_mode & 07777, 0660u) << "the umask decided";
    if (attributes) {
        // Zeroed and longer than the 4 bytes of the value, which is stored without a NUL, so it
        // can be read as a string.
        char value[8] = {};
        EXPECT_EQ(::getxattr("USERS.TMP", "user.board", value, sizeof value), 4);
        EXPECT_EQ(std::string(value), "main");
    }
    ::unlink("USERS.TMP");

    // Nothing to keep when there is no original; a link's own access is no file's.
    EXPECT_EQ(temporaryTakingAccessOf("USERINDX"), 0);
    // The plain creation mode, untouched by any copy: 0644 under a mask of 022.
    EXPECT_EQ(statOf("USERS.TMP").st_mode & 07777, 0666u & ~umask);
    ::unlink("USERS.TMP");
    ASSERT_EQ(::symlink("Users", "EMAIL"), 0);
    EXPECT_EQ(temporaryTakingAccessOf("EMAIL"), dos::kAccessDenied);
    ASSERT_TRUE(lastRefusedEntry().has_value());
    EXPECT_EQ(describeRefusal(*lastRefusedEntry()), "EMAIL is a symbolic link");
    ::unlink("USERS.TMP");

    // Named but never opened, so the copy stops before it looks at the original.
    RecordFile closed;
    closed.setName("USERS.TMP");
    closed.copyAccessFrom("USERS");
    EXPECT_EQ(takeIoStatus(), dos::kNotOpen);
}

// The answer every applyAccess gives, through applyAccessFailing.
sys::HostError accessError = 0;
sys::HostError applyAccessFailing(sys::FileHandle, const sys::AccessFacts&) {
    return accessError;
}

// A file system that keeps no owners, modes or attributes (FAT) has nothing to keep: one that
// carries out no such request, or refuses it to everyone while every file shows the same owner,
// lets the replacement go on. A refusal where the owner differs is still one.
TEST_F(AccessTest, AFileSystemThatKeepsNoAccessGivesNothingToKeep) {
    struct Case {
        const char* error;
        bool otherOwner; // the original belongs to another user (root alone can make one)
        std::uint16_t code;
    };
    const Case cases[] = {
        {"ENOSYS", false, 0},
        {"EOPNOTSUPP", false, 0},
        {"ENOSYS", true, 0},
        {"EPERM", false, 0},
        {"EPERM", true, dos::kAccessDenied},
        {"EACCES", false, dos::kAccessDenied},
        {"EIO", false, dos::kGeneralFailure},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.error) + (c.otherOwner ? ", another owner" : ""));
        if (c.otherOwner && !test::runningAsRoot())
            continue; // only root can give a file another owner
        folder.write("USERS", Bytes(kSize, 1));
        if (c.otherOwner) {
            ASSERT_EQ(::chown("USERS", test::kOtherUser, test::kOtherGroup), 0);
        }
        accessError = sys::errorFromName(c.error);
        ASSERT_NE(accessError, 0);
        sys::table().applyAccess = applyAccessFailing;
        EXPECT_EQ(temporaryTakingAccessOf("USERS"), c.code);
        sys::restoreRealTable();
        EXPECT_TRUE(folder.exists("USERS.TMP"));
        ::unlink("USERS.TMP");
        ::unlink("USERS"); // made afresh, of this user, by the next case
    }
}

TEST_F(AccessTest, RootsTemporaryKeepsTheBoardUsersOwnerAndGroup) {
    if (!test::runningAsRoot())
        GTEST_SKIP() << "needs root: a file of another owner";
    folder.write("USERS", Bytes(kSize, 1));
    ASSERT_EQ(::chown("USERS", test::kOtherUser, test::kOtherGroup), 0);
    ASSERT_EQ(::chmod("USERS", 0660), 0);
    EXPECT_EQ(temporaryTakingAccessOf("users"), 0);
    const struct stat made = statOf("USERS.TMP");
    EXPECT_EQ(made.st_uid, test::kOtherUser);
    EXPECT_EQ(made.st_gid, test::kOtherGroup);
    EXPECT_EQ(made.st_mode & 07777, 0660u);
    const OwnershipCheck check = checkOwnershipKeepable("USERS");
    EXPECT_TRUE(check.keepable);
    EXPECT_EQ(check.reason, "");
}

// Root gives any owner; another user only itself and its own groups, and is told why not.
TEST_F(AccessTest, WhoCannotKeepTheOwnerIsToldBeforeAnythingIsWritten) {
    if (!test::runningAsRoot())
        GTEST_SKIP() << "needs root: a second user to run as";
    // The second user has to reach the files in this folder too.
    ASSERT_EQ(::chmod(".", 0777), 0);
    struct Case {
        const char* file;
        uid_t owner;
        gid_t group;
        const char* reason; // "" when keepable
    };
    // ROOTS has both a foreign owner and a foreign group, and its reason speaks of the owner, so
    // the owner is judged first. GROUP has the right owner and fails by its group alone. MISSING
    // is never written: with no file there is no owner to keep.
    const Case cases[] = {
        {"OWN", test::kOtherUser, test::kOtherGroup, ""},
        {"ROOTS", 0, 0,
         "ROOTS belongs to root, and a file made by nobody cannot be given another owner (run as "
         "root or as root)"},
        {"GROUP", test::kOtherUser, 0,
         "GROUP has the group root, which nobody is not in, so a new GROUP could not keep it (run "
         "as root or as a member of root)"},
        {"MISSING", 0, 0, ""},
    };
    for (const Case& c : cases) {
        if (std::string(c.file) == "MISSING")
            continue;
        folder.write(c.file, Bytes(kSize, 1));
        ASSERT_EQ(::chown(c.file, c.owner, c.group), 0);
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        EXPECT_TRUE(checkOwnershipKeepable(c.file).keepable) << "root keeps any owner";
        // The number says which check failed: 1 a latched code, 2 the wrong answer, 3 the wrong
        // words. The empty list leaves the user without further groups, which the GROUP case
        // relies on.
        const int answer = test::runAsUser(test::kOtherUser, test::kOtherGroup, {}, [&c] {
            const OwnershipCheck check = checkOwnershipKeepable(c.file);
            if (takeIoStatus() != 0)
                return 1;
            // An empty reason in the table stands for keepable, so one column gives both
            // expectations.
            if (check.keepable != (*c.reason == '\0'))
                return 2;
            return check.reason == c.reason ? 0 : 3;
        });
        EXPECT_EQ(answer, 0);
    }
    EXPECT_EQ(takeIoStatus(), 0);
}

} // namespace
} // namespace mvx
