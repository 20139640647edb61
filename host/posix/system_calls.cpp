// The seam's table on POSIX hosts: files as descriptors, listings as DIR streams.
#include "system_calls.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <optional>
#include <pwd.h>
#include <string>
#include <string_view>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <unordered_map>
#include <vector>

namespace mvx::sys {
namespace {

int descriptor(FileHandle handle) {
    return static_cast<int>(handle);
}

DIR* stream(FolderHandle folder) {
    return reinterpret_cast<DIR*>(folder);
}

// The answer of a call that reports failure by -1 and errno.
HostError answer(int result) {
    return result == 0 ? 0 : errno;
}

// The refusal of an entry that is not a plain file. It is the kernel's own answer to an open
// without waiting of a socket or of a pipe that no one reads; the checks below give it for the
// rest (a pipe opened for reading, a device, a folder, a link in the last name).
constexpr HostError kNotPlainFile = ENXIO;

// Descriptors are never inherited by another program, and a terminal opened by name never
// becomes the controlling one.
constexpr int kEveryOpen = O_CLOEXEC | O_NOCTTY;

// Mode of a lock file, whatever the umask: the board's group may open it for writing as well as
// the user who made it, and anyone who may read it can lock through a read-only open, so that a
// lock file root made never shuts the board's own user out. It holds no data: no one gains by
// writing it.
constexpr mode_t kLockFileMode = 0664;

// An open by name that cannot wait (a pipe without a writer, a device without a carrier). A
// final link not followed answers ELOOP, which is the refusal of what is not a plain file here;
// the lookup above the seam has just walked the folders on the way, so no loop is among them.
int openNow(const char* path, int flags, mode_t permissions = 0) {
    const int fd = ::open(path, flags | O_NONBLOCK | kEveryOpen, permissions);
    if (fd < 0 && errno == ELOOP && (flags & O_NOFOLLOW) != 0)
        errno = kNotPlainFile;
    return fd;
}

// Keeps an open descriptor when it is a regular file, the wait-free flag cleared so that
// transfers behave as on any file; closes it otherwise. The check on the descriptor closes the
// race with an entry replaced after the lookup.
HostError keptIfPlain(int fd, int flags, FileHandle& handle, struct stat& info) {
    HostError error = 0;
    if (::fstat(fd, &info) != 0)
        error = errno;
    else if (!S_ISREG(info.st_mode))
        error = kNotPlainFile;
    else if (::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0)
        error = errno;
    if (error != 0) {
        ::close(fd);
        return error;
    }
    handle = fd;
    return 0;
}

HostError kept(int fd, int flags, FileHandle& handle) {
    struct stat info {};
    return fd < 0 ? errno : keptIfPlain(fd, flags, handle, info);
}

// Reading changes nothing, the access time included, where the system lets this user say so
// (the file's owner, or root); flags become those the file was opened with.
int openForReading(const char* path, int& flags) {
    const int fd = openNow(path, flags | O_NOATIME);
    if (fd >= 0 || errno != EPERM) {
        flags |= O_NOATIME;
        return fd;
    }
    return openNow(path, flags);
}

std::string folderOf(const char* path) {
    const std::string text(path);
    const std::size_t slash = text.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : text.substr(0, slash);
}

// A new lock file gets its mode exactly, and, made by root, its folder's owner and group, so
// that the board's own user can open it later. A failure here leaves a lock that holds all the
// same, through a read-only open if need be, so it is not an error.
void settleNewLockFile(int fd, const char* path) {
    ::fchmod(fd, kLockFileMode);
    if (::geteuid() != 0)
        return;
    struct stat folder {};
    if (::stat(folderOf(path).c_str(), &folder) != 0)
        return;
    [[maybe_unused]] const int ignored = ::fchown(fd, folder.st_uid, folder.st_gid);
}

bool refusesWriting(int error) {
    return error == EACCES || error == EPERM || error == EROFS || error == ETXTBSY;
}

HostError openLockFile(const char* path, FileHandle& handle) {
    constexpr int kReadWrite = O_RDWR | O_NOFOLLOW;
    // A lock file removed between the failed make and the open is made again.
    for (int attempt = 0; attempt < 3; ++attempt) {
        int fd = openNow(path, kReadWrite | O_CREAT | O_EXCL, kLockFileMode);
        if (fd >= 0) {
            settleNewLockFile(fd, path);
            return kept(fd, kReadWrite, handle);
        }
        const int makeError = errno;
        // There already, or not to be made here (a folder this user may not write, a
        // read-only file system) where it may be there all the same.
        int flags = kReadWrite;
        fd = openNow(path, flags);
        if (fd < 0 && refusesWriting(errno)) {
            flags = O_RDONLY | O_NOFOLLOW;
            fd = openNow(path, flags);
        }
        if (fd >= 0 || errno != ENOENT)
            return kept(fd, flags, handle);
        if (makeError != EEXIST)
            return makeError;
    }
    return ENOENT;
}

HostError openFile(const char* path, OpenMode mode, FileHandle& handle) {
    int flags = 0;
    int fd = -1;
    switch (mode) {
    case OpenMode::ReadWrite:
        flags = O_RDWR | O_NOFOLLOW;
        fd = openNow(path, flags);
        break;
    case OpenMode::ReadOnly:
        flags = O_RDONLY;
        fd = openForReading(path, flags);
        break;
    case OpenMode::CreateOrCut: {
        // Cut only once it is known to be a plain file: O_TRUNC would act before the check.
        flags = O_RDWR | O_CREAT | O_NOFOLLOW;
        fd = openNow(path, flags, 0666);
        if (fd < 0)
            return errno;
        struct stat info {};
        if (const HostError error = keptIfPlain(fd, flags, handle, info))
            return error;
        if (info.st_size != 0 && ::ftruncate(fd, 0) != 0) {
            const HostError error = errno;
            ::close(fd);
            handle = kNoHandle;
            return error;
        }
        return 0;
    }
    case OpenMode::CreateNew:
        flags = O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW;
        fd = openNow(path, flags, 0666);
        break;
    case OpenMode::LockFile:
        return openLockFile(path, handle);
    case OpenMode::WriteOnly:
        flags = O_WRONLY | O_NOFOLLOW;
        fd = openNow(path, flags);
        break;
    case OpenMode::Folder:
        fd = ::open(path, O_RDONLY | O_DIRECTORY | kEveryOpen);
        if (fd < 0)
            return errno;
        handle = fd;
        return 0;
    case OpenMode::ExistingLockFile:
        flags = O_RDONLY | O_NOFOLLOW;
        fd = openForReading(path, flags);
        break;
    }
    return kept(fd, flags, handle);
}

HostError closeFile(FileHandle handle) {
    return answer(::close(descriptor(handle)));
}

HostError readFileAt(FileHandle handle, void* buffer, std::size_t count, FileOffset offset,
                     std::size_t& got) {
    const ssize_t moved = ::pread(descriptor(handle), buffer, count, static_cast<off_t>(offset));
    if (moved < 0)
        return errno;
    got = static_cast<std::size_t>(moved);
    return 0;
}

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
    facts.writable = (info.st_mode & kWriteBits) != 0;
    facts.size = static_cast<FileOffset>(info.st_size);
    facts.names = static_cast<std::uint32_t>(info.st_nlink);
    facts.kind = S_ISREG(info.st_mode)    ? EntryKind::PlainFile
                 : S_ISDIR(info.st_mode)  ? EntryKind::Folder
                 : S_ISLNK(info.st_mode)  ? EntryKind::Link
                 : S_ISFIFO(info.st_mode) ? EntryKind::Fifo
                 : S_ISSOCK(info.st_mode) ? EntryKind::Socket
                 : S_ISCHR(info.st_mode)  ? EntryKind::CharacterDevice
                 : S_ISBLK(info.st_mode)  ? EntryKind::BlockDevice
                                          : EntryKind::Other;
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
    stamp.device = (static_cast<std::uint64_t>(info.stx_dev_major) << 32) | info.stx_dev_minor;
    stamp.inode = info.stx_ino;
    stamp.size = static_cast<FileOffset>(info.stx_size);
    stamp.modifiedNs = nanoseconds(info.stx_mtime);
    stamp.changedNs = nanoseconds(info.stx_ctime);
}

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
    if ((folderInfo.stx_mode & S_ISVTX) != 0 && operatorId != 0 && fileInfo.stx_uid != operatorId &&
        folderInfo.stx_uid != operatorId)
        obstacle = ReplaceObstacle::StickyFolder;
    return 0;
}

HostError lockFileShared(FileHandle handle) {
    return answer(::flock(descriptor(handle), LOCK_SH | LOCK_NB));
}

// The extended attributes a replacement keeps: the user's own, the POSIX ACLs, and the trusted
// and security ones where the system shows them to this user. Other system.* names are the file
// system's own bookkeeping.
bool keptAttribute(std::string_view name) {
    for (const std::string_view space : {"user.", "trusted.", "security."})
        if (name.substr(0, space.size()) == space)
            return true;
    return name == "system.posix_acl_access" || name == "system.posix_acl_default";
}

// The names of a file's extended attributes, by the list call given (path or descriptor); none
// on a file system without them.
template <typename List> HostError attributeNames(List list, std::vector<std::string>& names) {
    names.clear();
    std::string buffer;
    while (true) {
        const ssize_t needed = list(nullptr, 0);
        if (needed < 0)
            return errno == ENOTSUP || errno == ENOSYS ? 0 : errno;
        buffer.resize(static_cast<std::size_t>(needed));
        const ssize_t got = list(buffer.data(), buffer.size());
        if (got >= 0) {
            buffer.resize(static_cast<std::size_t>(got));
            break;
        }
        if (errno != ERANGE) // grown meanwhile: asked again
            return errno;
    }
    for (std::size_t at = 0; at < buffer.size();) {
        const std::size_t end = buffer.find('\0', at);
        const std::size_t stop = end == std::string::npos ? buffer.size() : end;
        if (stop > at)
            names.push_back(buffer.substr(at, stop - at));
        at = stop + 1;
    }
    return 0;
}

// One attribute's value by the get call given; ENODATA when it went away meanwhile.
template <typename Get> HostError attributeValue(Get get, std::string& value) {
    while (true) {
        const ssize_t needed = get(nullptr, 0);
        if (needed < 0)
            return errno;
        value.resize(static_cast<std::size_t>(needed));
        const ssize_t got = get(value.data(), value.size());
        if (got >= 0) {
            value.resize(static_cast<std::size_t>(got));
            return 0;
        }
        if (errno != ERANGE)
            return errno;
    }
}

std::string userName(uid_t user) {
    struct passwd entry {};
    struct passwd* found = nullptr;
    std::vector<char> buffer(4096);
    if (::getpwuid_r(user, &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr)
        return entry.pw_name;
    return std::to_string(user);
}

std::string groupName(gid_t group) {
    struct group entry {};
    struct group* found = nullptr;
    std::vector<char> buffer(4096);
    if (::getgrgid_r(group, &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr)
        return entry.gr_name;
    return std::to_string(group);
}

// A user's identity from the user database; a user given by number that the database does not
// know has no groups but its number's.
HostError identityOfUser(const char* name, UserIdentity& identity) {
    if (name == nullptr) {
        identity.user = ::geteuid();
        identity.groups.push_back(::getegid());
        const int count = ::getgroups(0, nullptr);
        if (count < 0)
            return errno;
        std::vector<gid_t> groups(static_cast<std::size_t>(count));
        if (::getgroups(count, groups.data()) < 0)
            return errno;
        for (const gid_t group : groups)
            if (group != identity.groups.front())
                identity.groups.push_back(group);
        identity.name = userName(identity.user);
        return 0;
    }
    const std::string text(name);
    const bool number =
        !text.empty() && text.size() < 10 &&
        std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
    struct passwd entry {};
    struct passwd* found = nullptr;
    std::vector<char> buffer(16384);
    const int error = number ? ::getpwuid_r(static_cast<uid_t>(std::stoul(text)), &entry,
                                            buffer.data(), buffer.size(), &found)
                             : ::getpwnam_r(name, &entry, buffer.data(), buffer.size(), &found);
    if (error != 0)
        return error;
    if (found == nullptr)
        return ENOENT;
    identity.user = entry.pw_uid;
    identity.name = entry.pw_name;
    int count = 32;
    std::vector<gid_t> groups;
    for (int tries = 0; tries < 8; ++tries) {
        groups.resize(static_cast<std::size_t>(count));
        const int had = count;
        if (::getgrouplist(entry.pw_name, entry.pw_gid, groups.data(), &count) >= 0) {
            groups.resize(static_cast<std::size_t>(count));
            break;
        }
        if (count <= had)
            count = had * 2;
    }
    identity.groups.push_back(entry.pw_gid);
    for (const gid_t group : groups)
        if (group != entry.pw_gid)
            identity.groups.push_back(group);
    return 0;
}

HostError readAccessOf(const char* path, AccessFacts& facts) {
    struct stat info {};
    if (::lstat(path, &info) != 0)
        return errno;
    facts.owner = info.st_uid;
    facts.group = info.st_gid;
    facts.mode = info.st_mode & 07777;
    facts.ownerName = userName(info.st_uid);
    facts.groupName = groupName(info.st_gid);
    std::vector<std::string> names;
    if (const HostError error = attributeNames(
            [path](char* list, std::size_t size) { return ::llistxattr(path, list, size); }, names))
        return error;
    for (const std::string& name : names) {
        if (!keptAttribute(name))
            continue;
        AccessFacts::Attribute attribute{name, {}};
        const HostError error = attributeValue(
            [path, &name](void* value, std::size_t size) {
                return ::lgetxattr(path, name.c_str(), value, size);
            },
            attribute.value);
        if (error == ENODATA)
            continue;
        if (error != 0)
            return error;
        facts.attributes.push_back(std::move(attribute));
    }
    return 0;
}

// A file system that keeps no owners, modes or attributes (FAT through FUSE) answers a change of
// them with ENOSYS or EOPNOTSUPP: it has nothing to keep, and every file there shows the same.
bool keepsNone(int error) {
    return error == ENOSYS || error == EOPNOTSUPP;
}

// Gives the file the mode unless it has it. The kernel's FAT refuses a mode it cannot hold with
// EPERM, on a file whose owner is already the one wanted (every file there shows the mount's):
// nothing to keep either. Where the owner still differs, EPERM is a refusal.
HostError settleMode(int fd, const AccessFacts& facts) {
    struct stat info {};
    if (::fstat(fd, &info) != 0)
        return errno;
    if ((info.st_mode & 07777) == facts.mode || ::fchmod(fd, facts.mode) == 0)
        return 0;
    const int error = errno;
    const bool sameOwner = info.st_uid == facts.owner && info.st_gid == facts.group;
    return keepsNone(error) || (error == EPERM && sameOwner) ? 0 : error;
}

// Owner and group first, since a change of owner clears the set-id bits; then the mode, exactly
// (no umask); then the extended attributes, the ACL among them, which must agree with the mode
// they came with. What the new file got from its folder (a default ACL, attributes) and the old
// file lacks is removed, so that the new file has exactly the old one's access; only the
// security labels the system gives every new file are left to it. Each is changed only where the
// new file differs, so that a file system that keeps none of them is never asked to.
HostError applyAccessTo(FileHandle handle, const AccessFacts& facts) {
    const int fd = descriptor(handle);
    struct stat info {};
    if (::fstat(fd, &info) != 0)
        return errno;
    if ((info.st_uid != facts.owner || info.st_gid != facts.group) &&
        ::fchown(fd, facts.owner, facts.group) != 0 && !keepsNone(errno))
        return errno;
    if (const HostError error = settleMode(fd, facts))
        return error;
    std::vector<std::string> present;
    if (const HostError error = attributeNames(
            [fd](char* list, std::size_t size) { return ::flistxattr(fd, list, size); }, present))
        return error;
    for (const AccessFacts::Attribute& attribute : facts.attributes) {
        std::string value;
        const bool there =
            std::find(present.begin(), present.end(), attribute.name) != present.end() &&
            attributeValue(
                [fd, &attribute](void* bytes, std::size_t size) {
                    return ::fgetxattr(fd, attribute.name.c_str(), bytes, size);
                },
                value) == 0 &&
            value == attribute.value;
        if (!there &&
            ::fsetxattr(fd, attribute.name.c_str(), attribute.value.data(), attribute.value.size(),
                        0) != 0 &&
            !keepsNone(errno))
            return errno;
    }
    for (const std::string& name : present) {
        const bool wanted = std::any_of(facts.attributes.begin(), facts.attributes.end(),
                                        [&name](const auto& kept) { return kept.name == name; });
        if (wanted || !keptAttribute(name) || name.rfind("security.", 0) == 0)
            continue;
        if (::fremovexattr(fd, name.c_str()) != 0 && errno != ENODATA && !keepsNone(errno))
            return errno;
    }
    // An ACL set by a user outside the file's group may have dropped the set-group-id bit.
    return settleMode(fd, facts);
}

bool inGroup(gid_t group) {
    if (group == ::getegid())
        return true;
    const int count = ::getgroups(0, nullptr);
    if (count <= 0)
        return false;
    std::vector<gid_t> groups(static_cast<std::size_t>(count));
    const int got = ::getgroups(count, groups.data());
    return got > 0 &&
           std::find(groups.begin(), groups.begin() + got, group) != groups.begin() + got;
}

// Root gives a file any owner and group; any other user makes files of its own, and may give
// them only a group it belongs to.
HostError reachOfOwnership(const AccessFacts& facts, OwnershipReach& reach) {
    const uid_t self = ::geteuid();
    reach.owner = self == 0 || facts.owner == self;
    reach.group = self == 0 || inGroup(facts.group);
    reach.operatorName = userName(self);
    return 0;
}

HostError nullOnClosedStreams(unsigned& closed) {
    HostError firstError = 0;
    for (int stream = 0; stream < 3; ++stream) {
        if (::fcntl(stream, F_GETFD) >= 0 || errno != EBADF)
            continue;
        // The lowest free descriptor is taken, so this one, once those below it are open.
        const int fd = ::open("/dev/null", stream == 0 ? O_RDONLY : O_WRONLY);
        if (fd >= 0 && fd != stream) {
            ::dup2(fd, stream);
            ::close(fd);
        }
        if (fd < 0 && firstError == 0)
            firstError = errno;
        closed |= 1u << stream;
    }
    return firstError;
}

HostError changeCurrentFolder(const char* path) {
    return answer(::chdir(path));
}

// A file's identity, as the survey of holders matches files: never by name, since a process
// may hold a file under another name (a second link) or through a relative one.
struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    bool operator==(const FileIdentity&) const = default;
};

struct IdentityHash {
    std::size_t operator()(const FileIdentity& identity) const {
        return std::hash<std::uint64_t>{}(static_cast<std::uint64_t>(identity.inode) * 1000003u ^
                                          static_cast<std::uint64_t>(identity.device));
    }
};

// A small file of /proc, whole; empty when it cannot be read (the process has gone).
std::string procText(const std::string& path) {
    std::string text;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return text;
    char buffer[4096];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got <= 0)
            break;
        text.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(fd);
    return text;
}

std::string commandName(long process) {
    std::string name = procText("/proc/" + std::to_string(process) + "/comm");
    while (!name.empty() && (name.back() == '\n' || name.back() == '\0'))
        name.pop_back();
    return name;
}

// Whether the open behind /proc/PID/fdinfo/N may write: its access mode, from the flags line.
bool opensForWriting(const std::string& fdinfo) {
    const std::string text = procText(fdinfo);
    const std::size_t at = text.find("flags:");
    if (at == std::string::npos)
        return false;
    const unsigned long flags = std::strtoul(text.c_str() + at + 6, nullptr, 8);
    return (flags & O_ACCMODE) != O_RDONLY;
}

// A number that is all of a name ("1234"), or -1.
long processNumber(const char* name) {
    if (*name < '1' || *name > '9')
        return -1;
    char* end = nullptr;
    const long number = std::strtol(name, &end, 10);
    return *end == '\0' ? number : -1;
}

// What the survey knows of the files asked: their identities, what it has found so far.
struct Survey {
    std::unordered_map<FileIdentity, std::vector<std::size_t>, IdentityHash> byIdentity;
    std::unordered_map<ino_t, std::vector<std::size_t>> byInode;
    std::vector<std::optional<FileHolder>> found;
    // The processes that have each file open at all, for the locks of /proc/locks.
    std::unordered_map<std::size_t, std::vector<long>> openers;

    void hold(std::size_t file, long process, bool locks) {
        if (found[file])
            return;
        found[file] = FileHolder{file, process, process > 0 ? commandName(process) : "", locks};
    }
};

// Every descriptor of every other process, each looked at once: one stat through its
// /proc link, and its flags where it is one of the files asked.
void surveyDescriptors(Survey& survey, HolderSurvey& answer) {
    DIR* processes = ::opendir("/proc");
    if (processes == nullptr) {
        answer.partial = true;
        return;
    }
    const long self = static_cast<long>(::getpid());
    while (const dirent* entry = ::readdir(processes)) {
        const long process = processNumber(entry->d_name);
        if (process < 0 || process == self)
            continue;
        const std::string base = std::string("/proc/") + entry->d_name;
        DIR* descriptors = ::opendir((base + "/fd").c_str());
        if (descriptors == nullptr) {
            // Another user's process, unless it has just ended.
            if (errno == EACCES || errno == EPERM)
                answer.partial = true;
            continue;
        }
        while (const dirent* fd = ::readdir(descriptors)) {
            if (fd->d_name[0] == '.')
                continue;
            struct stat info {};
            if (::stat((base + "/fd/" + fd->d_name).c_str(), &info) != 0)
                continue;
            const auto match = survey.byIdentity.find({info.st_dev, info.st_ino});
            if (match == survey.byIdentity.end())
                continue;
            const bool writes = opensForWriting(base + "/fdinfo/" + fd->d_name);
            for (const std::size_t file : match->second) {
                if (writes)
                    survey.hold(file, process, false);
                survey.openers[file].push_back(process);
            }
        }
        ::closedir(descriptors);
    }
    ::closedir(processes);
}

// The locks the system lists: "1: POSIX  ADVISORY  WRITE 1234 08:01:5678 0 EOF", a waiter's
// line marked "->". The device there is the file system's own, which a stat may show otherwise
// (btrfs' subvolumes): a lock on the inode of a file asked counts too when its process has that
// file open, or, when the list gives no process (a lock of an open file description), when any
// other process has it open.
void surveyLocks(Survey& survey, HolderSurvey& answer) {
    const std::string text = procText("/proc/locks");
    if (text.empty()) {
        if (::access("/proc/locks", R_OK) != 0)
            answer.partial = true;
        return;
    }
    const long self = static_cast<long>(::getpid());
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        const std::string line = text.substr(start, end - start);
        start = end + 1;
        if (line.find("->") != std::string::npos)
            continue;
        char kind[16] = {};
        char mode[16] = {};
        char access[16] = {};
        long process = 0;
        unsigned major = 0;
        unsigned minor = 0;
        unsigned long long inode = 0;
        if (std::sscanf(line.c_str(), "%*s %15s %15s %15s %ld %x:%x:%llu", kind, mode, access,
                        &process, &major, &minor, &inode) != 7)
            continue;
        if (process == self)
            continue;
        const auto candidates = survey.byInode.find(static_cast<ino_t>(inode));
        if (candidates == survey.byInode.end())
            continue;
        const auto sameFile = survey.byIdentity.find({makedev(major, minor), candidates->first});
        for (const std::size_t file : candidates->second) {
            const std::vector<long>& openers = survey.openers[file];
            const bool exact = sameFile != survey.byIdentity.end() &&
                               std::find(sameFile->second.begin(), sameFile->second.end(), file) !=
                                   sameFile->second.end();
            if (process > 0) {
                if (exact || std::find(openers.begin(), openers.end(), process) != openers.end())
                    survey.hold(file, process, true);
            } else if (!openers.empty()) {
                survey.hold(file, openers.front(), true);
            } else if (exact) {
                survey.hold(file, 0, true);
            }
        }
    }
}

// As fuser finds them: the descriptors under /proc/PID/fd with the flags of /proc/PID/fdinfo,
// then the locks of /proc/locks, in one pass over the system whatever the number of files.
HostError surveyHolders(const std::vector<std::string>& paths, HolderSurvey& answer) {
    answer = HolderSurvey{};
    Survey survey;
    survey.found.resize(paths.size());
    for (std::size_t file = 0; file < paths.size(); ++file) {
        struct stat info {};
        if (::stat(paths[file].c_str(), &info) != 0)
            continue;
        survey.byIdentity[{info.st_dev, info.st_ino}].push_back(file);
        survey.byInode[info.st_ino].push_back(file);
    }
    if (survey.byIdentity.empty())
        return 0;
    surveyDescriptors(survey, answer);
    surveyLocks(survey, answer);
    for (const std::optional<FileHolder>& holder : survey.found)
        if (holder)
            answer.holders.push_back(*holder);
    return 0;
}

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
    lockFileShared,
    readAccessOf,
    applyAccessTo,
    reachOfOwnership,
    nullOnClosedStreams,
    changeCurrentFolder,
    surveyHolders,
    identityOfUser,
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
    case ENXIO:
    case EISDIR:
        return ErrorKind::NotPlainFile;
    case ENOSYS:
    case EOPNOTSUPP:
        return ErrorKind::Unsupported;
    case EPERM:
        return ErrorKind::NotPermitted;
    default:
        return ErrorKind::Other;
    }
}

HostError errorFromName(const char* name) {
    struct Named {
        const char* name;
        HostError value;
    };
    static constexpr Named kNames[] = {
        {"EIO", EIO},       {"ENOSPC", ENOSPC},         {"EACCES", EACCES},
        {"EROFS", EROFS},   {"EDQUOT", EDQUOT},         {"ENOENT", ENOENT},
        {"EMFILE", EMFILE}, {"EPERM", EPERM},           {"EXDEV", EXDEV},
        {"EBADF", EBADF},   {"EINTR", EINTR},           {"ENOTDIR", ENOTDIR},
        {"EEXIST", EEXIST}, {"ELOOP", ELOOP},           {"EWOULDBLOCK", EWOULDBLOCK},
        {"ENOLCK", ENOLCK}, {"ENXIO", ENXIO},           {"ENOTSUP", ENOTSUP},
        {"ENOSYS", ENOSYS}, {"EOPNOTSUPP", EOPNOTSUPP},
    };
    for (const Named& entry : kNames)
        if (std::strcmp(entry.name, name) == 0)
            return entry.value;
    return 0;
}

void waitAtGate(const char* path) {
    // A signal that comes while held (the break the test sends) is handled and the wait goes
    // on: only the test's close releases the process.
    const int savedErrno = errno;
    int fd = -1;
    while ((fd = ::open(path, O_RDONLY | O_CLOEXEC)) < 0 && errno == EINTR) {
    }
    if (fd >= 0) {
        char byte = 0;
        ssize_t got = 0;
        while ((got = ::read(fd, &byte, 1)) > 0 || (got < 0 && errno == EINTR)) {
        }
        ::close(fd);
    }
    errno = savedErrno;
}

void killThisProcess() {
    ::kill(::getpid(), SIGKILL);
    ::_exit(137); // never reached: SIGKILL cannot be caught
}

} // namespace mvx::sys
