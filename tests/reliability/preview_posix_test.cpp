// The previews against their runs on boards only a POSIX host can arrange: two spellings of a
// name (a file system that tells case), named pipes, symbolic links, another run's flock, holder
// processes, and, as root, attributes, mounts and other users (skipped without root).
#include "preview_run.h"

#include "posix/file_holder.h"
#include "program_run.h"
#include "special_entries.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sys/file.h>
#include <sys/mount.h>
#include <unistd.h>

namespace mvx::previews {
namespace {

namespace fs = std::filesystem;

// Lists boards that need a POSIX host and checks on each that a tool's preview ends as its run. A
// case's arrange function changes a freshly made board and returns an Arrangement, whose
// destructor takes down what was set up; null means the board could not be arranged and fails the
// check. The Arrangement has to live through both the preview and the run, since locks, mounts and
// holders end with it. Two tests share the list, split by whether a case needs root.
bool shell(const std::string& command) {
    return test::runProgram(".", {"/bin/sh", "-c", command}).exitStatus == 0;
}

// The undo matters for cleaning up: an immutable file cannot be deleted, even by root, until the
// attribute is cleared. The path stands in single quotes for the shell, so it must not contain
// one.
Arrangement withAttribute(const std::string& path, char attribute) {
    if (!shell(std::string("chattr +") + attribute + " '" + path + "'"))
        return nullptr;
    return std::make_unique<Arranged>(
        [path, attribute] { shell(std::string("chattr -") + attribute + " '" + path + "'"); });
}

// Linux ignores the read-only flag on the call that makes a bind mount, so a second call remounts
// it with the flags. path and copy may be the same folder: bound over itself, it becomes a mount
// of its own that can be made read-only without touching the file system around it.
Arrangement bindOver(const std::string& path, const std::string& copy, unsigned long flags) {
    if (::mount(copy.c_str(), path.c_str(), nullptr, MS_BIND, nullptr) != 0)
        return nullptr;
    if (flags != 0 &&
        ::mount(nullptr, path.c_str(), nullptr, MS_BIND | MS_REMOUNT | flags, nullptr) != 0) {
        ::umount(path.c_str());
        return nullptr;
    }
    return std::make_unique<Arranged>([path] { ::umount(path.c_str()); });
}

// Another run's exclusive lock on the board's lock file, held by this process.
Arrangement lockHeld(const std::string& lockFile) {
    // The lock belongs to this open file, so closing fd releases it. O_CLOEXEC keeps the
    // descriptor out of the programs the test starts.
    const int fd = ::open(lockFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0664);
    if (fd < 0 || ::flock(fd, LOCK_EX | LOCK_NB) != 0)
        return nullptr;
    return std::make_unique<Arranged>([fd] { ::close(fd); });
}

// Another program (a DOS box with a caller on) holding a board file, in a child of its own.
Arrangement heldByAnother(const std::string& path, test::Hold hold) {
    // std::function needs a callable it can copy, so the holder is shared. The undo does nothing
    // when called; its capture keeps the holder alive until the Arrangement is destroyed.
    auto holder = std::make_shared<test::FileHolder>(path, hold, "dosbox");
    if (!holder->holding())
        return nullptr;
    return std::make_unique<Arranged>([holder] {});
}

void replaceBy(const std::string& path, const std::function<bool(const std::string&)>& make) {
    fs::remove(path);
    make(path);
}

} // namespace

// The values after a case's function follow the order of Case's fields. In "true, -1, 5633, 10,
// 73" the middle three repeat the defaults, just to reach tollsetStatus, which is 73.
std::vector<Case> posixCases() {
    const auto nothing = [](const std::string&) { return done(); };
    return {
        {"two spellings of USERS, neither exact",
         [](const std::string& b) {
             fs::copy_file(b + "/USERS", b + "/users");
             fs::rename(b + "/USERS", b + "/Users");
             return done();
         }},
        {"USERS a named pipe",
         [](const std::string& b) {
             replaceBy(b + "/USERS", test::makeFifo);
             return done();
         }},
        {"CONFIG.BBS a named pipe",
         [](const std::string& b) {
             replaceBy(b + "/CONFIG.BBS", test::makeFifo);
             return done();
         }},
        {"AREADIR.1 a named pipe",
         [](const std::string& b) {
             replaceBy(b + "/DATA/AREADIR.1", test::makeFifo);
             return done();
         }},
        {"AREA1.1 a named pipe",
         [](const std::string& b) {
             replaceBy(b + "/AREA1.1", test::makeFifo);
             return done();
         }},
        {"USERS a link",
         [](const std::string& b) {
             // The real file moves beside the board folder, so the link leads out of the board.
             fs::rename(b + "/USERS", b + "/../USERS.elsewhere");
             fs::create_symlink(b + "/../USERS.elsewhere", b + "/USERS");
             return done();
         }},
        {"AREA1.1 a link",
         [](const std::string& b) {
             fs::rename(b + "/AREA1.1", b + "/../AREA1.elsewhere");
             fs::create_symlink(b + "/../AREA1.elsewhere", b + "/AREA1.1");
             return done();
         }},
        {"a run holds the board",
         [](const std::string& b) -> Arrangement {
             // zeromark and tollset take different locks, so both are held.
             auto users = lockHeld(b + "/USERS.LCK");
             auto areas = lockHeld(b + "/AREAS.LCK");
             if (!users || !areas)
                 return nullptr;
             // A lambda that owns a unique_ptr cannot be copied into std::function, so the pair
             // goes by plain pointer and the undo deletes it, releasing both locks.
             auto* both =
                 new std::pair<Arrangement, Arrangement>(std::move(users), std::move(areas));
             return std::make_unique<Arranged>([both] { delete both; });
         }},
        {"USERS held open for writing by another program",
         [](const std::string& b) { return heldByAnother(b + "/USERS", test::Hold::WriteOnly); }},
        {"EMAIL held open by another program",
         [](const std::string& b) { return heldByAnother(b + "/EMAIL", test::Hold::ReadWrite); }},
        {"AREA2.1 locked by another program",
         [](const std::string& b) {
             return heldByAnother(b + "/AREA2.1", test::Hold::PosixReadLock);
         }},
        {"a board folder the operator may not write", nothing, true, test::kOtherUser},
        {"USERS immutable", [](const std::string& b) { return withAttribute(b + "/USERS", 'i'); },
         true},
        {"AREA1.1 immutable",
         [](const std::string& b) { return withAttribute(b + "/AREA1.1", 'i'); }, true, -1, 5633,
         10, 73},
        {"a board folder mounted read-only",
         [](const std::string& b) { return bindOver(b, b, MS_RDONLY); }, true, -1, 5633, 10, 73},
        {"AREA2.1 bind-mounted read-only",
         [](const std::string& b) {
             fs::copy_file(b + "/AREA2.1", b + "/../AREA2.copy");
             return bindOver(b + "/AREA2.1", b + "/../AREA2.copy", MS_RDONLY);
         },
         true, -1, 5633, 10, 73},
        {"mounted read-only, a file list empty and one with a partial last record",
         [](const std::string& b) {
             // Both files are changed before the mount, since afterwards the board refuses writes.
             fs::resize_file(b + "/AREA1.1", 0);
             std::ofstream(b + "/AREA2.1", std::ios::app | std::ios::binary) << std::string(9, 'x');
             return bindOver(b, b, MS_RDONLY);
         },
         true, -1, 5633, 10, 73},
        {"EMAIL bind-mounted as a single file",
         [](const std::string& b) {
             // With no flags the file stays writable, but as a mount point it cannot be replaced
             // by a rename.
             fs::copy_file(b + "/EMAIL", b + "/../EMAIL.copy");
             return bindOver(b + "/EMAIL", b + "/../EMAIL.copy", 0);
         },
         true},

    };
}

namespace {

TEST(Previews, EndAsTheirRunsOnBoardsOfEntriesOnlyPosixHas) {
    for (const Case& c : posixCases())
        if (!c.needsRoot)
            for (const char* tool : kTools)
                expectPreviewEndsAsItsRun(c, tool);
}

TEST(Previews, EndAsTheirRunsOnBoardsOnlyRootCanArrange) {
    if (!test::runningAsRoot()) {
        // The skip message names the cases left out, so the test log shows what was not checked.
        std::string names;
        for (const Case& c : posixCases())
            if (c.needsRoot)
                names += std::string(names.empty() ? "" : "; ") + c.name;
        GTEST_SKIP() << "needs root: " << names;
    }
    for (const Case& c : posixCases())
        if (c.needsRoot)
            for (const char* tool : kTools)
                expectPreviewEndsAsItsRun(c, tool);
}

} // namespace
} // namespace mvx::previews
