// The seam's table on POSIX hosts: files as descriptors, listings as DIR streams.
#include "system_calls.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace mvx::sys {
namespace {

// Carries out the seam's file operations with POSIX and Linux calls and hands them out as one
// constant table through realTable. File handles are descriptors and folder handles are DIR
// pointers, cast back just before each use. The table's functions return 0 or the errno of the
// failed call, and put results in reference parameters. Outside the table, kindOf sorts those
// errors for callers and errorFromName turns a spelled-out name into one.
int descriptor(FileHandle handle) {
    return static_cast<int>(handle);
}

DIR* stream(FolderHandle folder) {
    return reinterpret_cast<DIR*>(folder);
}

// The answer of a call that reports failure by -1 and errno.
HostError answer(int result) {
    // The system call ran while the argument was evaluated, so errno is still its own; nothing may
    // come between the two.
    return result == 0 ? 0 : errno;
}

HostError openFile(const char* path, OpenMode mode, FileHandle& handle) {
    int fd = -1;
    switch (mode) {
    case OpenMode::ReadWrite:
        fd = ::open(path, O_RDWR | O_CLOEXEC);
        break;
    case OpenMode::ReadOnly:
        // A look that changes nothing leaves the access time as it was too,
        // where the system lets this user say so (the file's owner, or root).
        fd = ::open(path, O_RDONLY | O_NOATIME | O_CLOEXEC);
        // Linux answers EPERM when O_NOATIME is asked for by someone who doesn't own the file.
        // Other errors would only repeat, so they stand.
        if (fd < 0 && errno == EPERM)
            fd = ::open(path, O_RDONLY | O_CLOEXEC);
        break;
    case OpenMode::CreateOrCut:
        // The open itself empties an existing file, before the caller has written a byte. The
        // umask narrows 0666: with 022 a new file gets 0644.
        fd = ::open(path, O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        break;
    case OpenMode::CreateNew:
        // O_EXCL makes the check and the creation one step. A name already taken, even by a
        // dangling link, gives EEXIST, which kindOf reports as Exists.
        fd = ::open(path, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        break;
    case OpenMode::LockFile:
        fd = ::open(path, O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (fd < 0 && errno == EACCES) {
            // Another user's lock file that this one may not write locks all
            // the same when opened for reading; it must not be passed over.
            const int refused = errno;
            fd = ::open(path, O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
            // ENOENT here would say that no lock file exists, and hide that this user was refused
            // one. The first error is put back instead.
            if (fd < 0 && errno == ENOENT)
                errno = refused;
        }
        break;
    case OpenMode::WriteOnly:
        fd = ::open(path, O_WRONLY | O_NOFOLLOW | O_CLOEXEC);
        break;
    case OpenMode::Folder:
        // Folders open only for reading, which is enough for syncFile to flush their names.
        // O_DIRECTORY refuses anything else with ENOTDIR.
        fd = ::open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        break;
    }
    if (fd < 0)
        return errno;
    handle = fd;
    return 0;
}

HostError closeFile(FileHandle handle) {
    return answer(::close(descriptor(handle)));
}

// Reads at an offset without moving the file position. A short read is no error: 128 bytes asked
// at offset 100 of a 150-byte file return 0 with got at 50, and at the end got is 0.
HostError readFileAt(FileHandle handle, void* buffer, std::size_t count, FileOffset offset,
                     std::size_t& got) {
    const ssize_t moved = ::pread(descriptor(handle), buffer, count, static_cast<off_t>(offset));
    if (moved < 0)
        return errno;
    got = static_cast<std::size_t>(moved);
    return 0;
}

// As with reading, 0 doesn't mean that everything was moved; the caller must compare put with
// count.
HostError writeFileAt(FileHandle handle, const void* buffer, std::size_t count, FileOffset offset,
                      std::size_t& put) {
    const ssize_t moved = ::pwrite(descriptor(handle), buffer, count, static_cast<off_t>(offset));
    if (moved < 0)
        return errno;
    put = static_cast<std::size_t>(moved);
    return 0;
}

HostError sizeOfFile(FileHandle handle, FileOffset& size) {
    struct statx info {};
    // The empty path with AT_EMPTY_PATH asks about the descriptor itself. Only the size is
    // requested, so no other field should be relied on.
    if (::statx(descriptor(handle), "", AT_EMPTY_PATH, STATX_SIZE, &info) != 0)
        return errno;
    size = static_cast<FileOffset>(info.stx_size);
    return 0;
}

void describe(const struct stat& info, PathFacts& facts) {
    constexpr mode_t kWriteBits = S_IWUSR | S_IWGRP | S_IWOTH;
    facts.exists = true;
    facts.isFolder = S_ISDIR(info.st_mode);
    facts.isLink = S_ISLNK(info.st_mode);
    facts.isPlainFile = S_ISREG(info.st_mode);
    // True when anyone at all has a write bit: 0444 gives false, 0464 true. Whether this user may
    // write is answered by mayWriteTo.
    facts.writable = (info.st_mode & kWriteBits) != 0;
    facts.size = static_cast<FileOffset>(info.st_size);
}

HostError factsFollowingLinks(const char* path, PathFacts& facts) {
    struct stat info {};
    if (::stat(path, &info) != 0)
        return errno;
    describe(info, facts);
    return 0;
}

HostError factsOfEntry(const char* path, PathFacts& facts) {
    struct stat info {};
    // lstat describes a link itself, so isLink can be true here, while stat above reports the
    // target and fails with ENOENT on a dangling link.
    if (::lstat(path, &info) != 0)
        return errno;
    describe(info, facts);
    return 0;
}

HostError unlinkEntry(const char* path) {
    return answer(::unlink(path));
}

HostError renameEntry(const char* from, const char* to) {
    return answer(::rename(from, to));
}

HostError syncFile(FileHandle handle) {
    return answer(::fsync(descriptor(handle)));
}

HostError openListing(const char* path, FolderHandle& folder) {
    // Listing a folder to find a name changes nothing, its access time included.
    int fd = ::open(path, O_RDONLY | O_DIRECTORY | O_NOATIME | O_CLOEXEC);
    if (fd < 0 && errno == EPERM)
        fd = ::open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return errno;
    DIR* dir = ::fdopendir(fd);
    // On success the stream owns the descriptor and closedir closes both. On failure it is still
    // ours to close, with errno saved first because close may change it.
    if (dir == nullptr) {
        const int error = errno;
        ::close(fd);
        return error;
    }
    folder = reinterpret_cast<FolderHandle>(dir);
    return 0;
}

HostError readListing(FolderHandle folder, FolderEntry& entry, bool& end) {
    while (true) {
        // readdir returns null both at the end and on failure, and only errno tells them apart, so
        // it is cleared before each call. When an entry is returned, end is left untouched.
        errno = 0;
        const struct dirent* listed = ::readdir(stream(folder));
        if (listed == nullptr) {
            end = errno == 0;
            return errno;
        }
        if (std::strcmp(listed->d_name, ".") != 0 && std::strcmp(listed->d_name, "..") != 0) {
            entry.name = listed->d_name;
            return 0;
        }
    }
}

HostError closeListing(FolderHandle folder) {
    return answer(::closedir(stream(folder)));
}

// Never waits: a lock held elsewhere gives EWOULDBLOCK, which kindOf calls Busy. The lock belongs
// to the open file and goes when its last descriptor is closed.
HostError lockFile(FileHandle handle) {
    return answer(::flock(descriptor(handle), LOCK_EX | LOCK_NB));
}

// The system's answer for the effective user, as an open for writing would
// meet it: a read-only file system, an immutable file, the permissions.
HostError mayWriteTo(const char* path) {
    return answer(::faccessat(AT_FDCWD, path, W_OK, AT_EACCESS));
}

std::int64_t nanoseconds(const struct statx_timestamp& time) {
    return static_cast<std::int64_t>(time.tv_sec) * 1000000000 + time.tv_nsec;
}

void stampFrom(const struct statx& info, FileStamp& stamp) {
    // Major number in the high half, minor in the low: 8 and 1 give 0x800000001. Without the cast
    // first, shifting a 32-bit value by 32 would be undefined.
    stamp.device = (static_cast<std::uint64_t>(info.stx_dev_major) << 32) | info.stx_dev_minor;
    stamp.inode = info.stx_ino;
    stamp.size = static_cast<FileOffset>(info.stx_size);
    stamp.modifiedNs = nanoseconds(info.stx_mtime);
    stamp.changedNs = nanoseconds(info.stx_ctime);
}

// Fills the same fields as stampOfHandle, so the two stamps can be compared to tell whether a name
// still leads to the open file.
HostError stampOfEntry(const char* path, FileStamp& stamp) {
    struct statx info {};
    if (::statx(AT_FDCWD, path, AT_SYMLINK_NOFOLLOW, STATX_BASIC_STATS, &info) != 0)
        return errno;
    stampFrom(info, stamp);
    return 0;
}

HostError stampOfHandle(FileHandle handle, FileStamp& stamp) {
    struct statx info {};
    if (::statx(descriptor(handle), "", AT_EMPTY_PATH, STATX_BASIC_STATS, &info) != 0)
        return errno;
    stampFrom(info, stamp);
    return 0;
}

HostError linkEntry(const char* existing, const char* newName) {
    // linkat without AT_SYMLINK_FOLLOW names the entry itself, never a link's target.
    return answer(::linkat(AT_FDCWD, existing, AT_FDCWD, newName, 0));
}

// "data/USERS" gives "data", "USERS" gives "." and "/USERS" gives "/".
std::string folderOf(const char* path) {
    const char* slash = std::strrchr(path, '/');
    if (slash == nullptr)
        return ".";
    return slash == path ? "/" : std::string(path, static_cast<std::size_t>(slash - path));
}

// The mask says which flags the file system reports at all; an unreported one counts as not set.
bool hasAttribute(const struct statx& info, std::uint64_t attribute) {
    return (info.stx_attributes_mask & attribute) != 0 && (info.stx_attributes & attribute) != 0;
}

// The kernel's answers for a rename onto the file, or a link beside it, looked up
// rather than tried: the file system's mount, the folder's and the file's flags,
// the sticky rule, the operator's right to change the folder's names.
HostError findReplaceObstacle(const char* path, ReplaceObstacle& obstacle) {
    const std::string folder = folderOf(path);
    constexpr unsigned kWanted = STATX_BASIC_STATS | STATX_MNT_ID;
    struct statx folderInfo {};
    if (::statx(AT_FDCWD, folder.c_str(), 0, kWanted, &folderInfo) != 0)
        return errno;
    // Flags come before the access check, which also fails on an immutable folder and would blame
    // its permissions. The first obstacle found ends the search; with none, obstacle keeps the
    // caller's value.
    if (hasAttribute(folderInfo, STATX_ATTR_IMMUTABLE)) {
        obstacle = ReplaceObstacle::FolderImmutable;
        return 0;
    }
    if (hasAttribute(folderInfo, STATX_ATTR_APPEND)) {
        obstacle = ReplaceObstacle::FolderAppendOnly;
        return 0;
    }
    if (::faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) != 0) {
        if (errno == EROFS)
            obstacle = ReplaceObstacle::ReadOnlyFileSystem;
        else if (errno == EACCES || errno == EPERM)
            obstacle = ReplaceObstacle::FolderNotWritable;
        else
            return errno;
        return 0;
    }
    struct statx fileInfo {};
    // A missing file is no obstacle, since nothing there has to be replaced.
    if (::statx(AT_FDCWD, path, AT_SYMLINK_NOFOLLOW, kWanted, &fileInfo) != 0)
        return errno == ENOENT ? 0 : errno;
    if (hasAttribute(fileInfo, STATX_ATTR_IMMUTABLE)) {
        obstacle = ReplaceObstacle::FileImmutable;
        return 0;
    }
    if (hasAttribute(fileInfo, STATX_ATTR_APPEND)) {
        obstacle = ReplaceObstacle::FileAppendOnly;
        return 0;
    }
    // Mount ids count only if the kernel filled in both. They reveal a bind mount from the same
    // file system, where the device numbers are equal.
    const bool bothMountIds = (folderInfo.stx_mask & fileInfo.stx_mask & STATX_MNT_ID) != 0;
    if (hasAttribute(fileInfo, STATX_ATTR_MOUNT_ROOT) ||
        (bothMountIds && fileInfo.stx_mnt_id != folderInfo.stx_mnt_id) ||
        fileInfo.stx_dev_major != folderInfo.stx_dev_major ||
        fileInfo.stx_dev_minor != folderInfo.stx_dev_minor) {
        obstacle = ReplaceObstacle::MountPoint;
        return 0;
    }
    // In a sticky folder only root, the folder's owner and the file's own
    // owner may rename over a file or remove it.
    const uid_t operatorId = ::geteuid();
    // In a folder of mode 1777 owned by root, user 1001 is stopped at a file of user 1000, who is
    // not.
    if ((folderInfo.stx_mode & S_ISVTX) != 0 && operatorId != 0 && fileInfo.stx_uid != operatorId &&
        folderInfo.stx_uid != operatorId)
        obstacle = ReplaceObstacle::StickyFolder;
    return 0;
}

HostError changeCurrentFolder(const char* path) {
    return answer(::chdir(path));
}

// Entries are matched by position, so their order must follow SystemCalls. Swapping two of the
// same signature, such as unlinkEntry and changeCurrentFolder, would still compile.
constexpr SystemCalls kPosixTable{
    openFile,
    closeFile,
    readFileAt,
    writeFileAt,
    sizeOfFile,
    factsFollowingLinks,
    factsOfEntry,
    unlinkEntry,
    renameEntry,
    syncFile,
    openListing,
    readListing,
    closeListing,
    lockFile,
    mayWriteTo,
    stampOfEntry,
    stampOfHandle,
    linkEntry,
    findReplaceObstacle,
    changeCurrentFolder,
};

} // namespace

const SystemCalls& realTable() {
    return kPosixTable;
}

ErrorKind kindOf(HostError error) {
    switch (error) {
    case ENOENT:
        return ErrorKind::NotFound;
    case EEXIST:
        return ErrorKind::Exists;
    case EWOULDBLOCK:
        return ErrorKind::Busy;
    default:
        return ErrorKind::Other;
    }
}

// Matches exactly, case included. An unknown name gives 0, the value that elsewhere means success,
// so callers must check for it.
HostError errorFromName(const char* name) {
    struct Named {
        const char* name;
        HostError value;
    };
    static constexpr Named kNames[] = {
        {"EIO", EIO},       {"ENOSPC", ENOSPC}, {"EACCES", EACCES},
        {"EROFS", EROFS},   {"EDQUOT", EDQUOT}, {"ENOENT", ENOENT},
        {"EMFILE", EMFILE}, {"EPERM", EPERM},   {"EXDEV", EXDEV},
        {"EBADF", EBADF},   {"EINTR", EINTR},   {"ENOTDIR", ENOTDIR},
        {"EEXIST", EEXIST}, {"ELOOP", ELOOP},   {"EWOULDBLOCK", EWOULDBLOCK},
        {"ENOLCK", ENOLCK},
    };
    for (const Named& entry : kNames)
        if (std::strcmp(entry.name, name) == 0)
            return entry.value;
    return 0;
}

// No destructors or exit handlers run and no stream buffers are flushed, so files stay as the
// calls so far left them.
void killThisProcess() {
    ::kill(::getpid(), SIGKILL);
    ::_exit(137); // never reached: SIGKILL cannot be caught
}

} // namespace mvx::sys
