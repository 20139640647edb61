// The thin seam between the record layer and the host: every system call goes through here.
//
// Each call is counted. A test (or, in builds with test hooks, the environment
// variable MORVALUX_FAULT) can arm a fault so that the Nth call fails with a
// chosen errno, once or from then on, or so that the process is killed right
// before it, as a crash would stop it.
#pragma once

#include <cstdint>
#include <dirent.h>
#include <sys/stat.h>
#include <sys/types.h>

namespace mvx::sys {

enum class Call : std::uint8_t {
    Open,
    Close,
    Read,
    Write,
    Seek,
    FileStat,
    PathStat,
    Unlink,
    Rename,
    Sync,
    OpenDir,
    ReadDir,
    CloseDir,
    LinkStat,
    Lock,
};
inline constexpr int kCallKinds = 15;

const char* callName(Call call);

// The real functions; a test may point entries elsewhere.
struct SystemCalls {
    int (*open)(const char* path, int flags, mode_t mode);
    int (*close)(int fd);
    ssize_t (*read)(int fd, void* buffer, size_t count);
    ssize_t (*write)(int fd, const void* buffer, size_t count);
    off_t (*lseek)(int fd, off_t offset, int whence);
    // The size of an open file. statx asked for the size alone: a full fstat
    // reports the file's times, which on current kernels makes the next write
    // update the inode, doubling the cost of a small record write.
    int (*fileSize)(int fd, off_t* size);
    int (*stat)(const char* path, struct stat* info);
    int (*unlink)(const char* path);
    int (*rename)(const char* from, const char* to);
    int (*fsync)(int fd);
    DIR* (*opendir)(const char* path);
    struct dirent* (*readdir)(DIR* dir);
    int (*closedir)(DIR* dir);
    // The status of a path's own entry: a final link is not followed.
    int (*lstat)(const char* path, struct stat* info);
    // An exclusive advisory lock on an open file, refused at once when held.
    int (*lockExclusive)(int fd);
};

SystemCalls& table();
void restoreRealTable();

enum class FaultMode : std::uint8_t {
    None,
    FailOnce,   // the armed call fails, later ones run normally
    FailOnward, // the armed call and every later one fail
    Crash,      // the process is killed (SIGKILL) just before the armed call
};

struct FaultPlan {
    FaultMode mode = FaultMode::None;
    std::uint64_t atCall = 0; // 1-based index among the counted calls
    int error = 0;            // errno given to failing calls
};

void armFault(const FaultPlan& plan);
void disarmFault();

// Number of calls made through the seam since the last reset.
std::uint64_t callCount();
std::uint64_t callCount(Call call);
void resetCallCounts();

// Reads MORVALUX_FAULT ("N:ERRNO:once", "N:ERRNO:onward" or "N:crash", ERRNO
// as a name such as EIO) and MORVALUX_CALL_COUNT (a file that receives the
// number of calls at exit). Does nothing unless built with test hooks.
void installFaultsFromEnvironment();

// The wrapped calls themselves.
int open(const char* path, int flags, mode_t mode = 0);
int close(int fd);
ssize_t read(int fd, void* buffer, size_t count);
ssize_t write(int fd, const void* buffer, size_t count);
off_t lseek(int fd, off_t offset, int whence);
int fileSize(int fd, off_t* size);
int stat(const char* path, struct stat* info);
int unlink(const char* path);
int rename(const char* from, const char* to);
int fsync(int fd);
DIR* opendir(const char* path);
struct dirent* readdir(DIR* dir);
int closedir(DIR* dir);
int lstat(const char* path, struct stat* info);
int lockExclusive(int fd);

// errno values by name, for fault plans given as text; 0 when unknown.
int errnoFromName(const char* name);

} // namespace mvx::sys
