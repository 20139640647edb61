// The system-call seam: counting, fault injection, and the real POSIX functions.
#include "system_calls.h"

#include <array>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <unistd.h>

namespace mvx::sys {
namespace {

// Passes host calls through a table of function pointers that tests can alter, and makes a chosen
// call fail on demand. Each wrapper first asks faultHits, which counts the call and consults the
// armed plan, and goes on to the table only when no fault is due. Table, plan and counters are
// process-wide and have no locking, so they suit one thread at a time.
int realOpen(const char* path, int flags, mode_t mode) {
    return ::open(path, flags, mode);
}

int realFileSize(int fd, off_t* size) {
    struct statx info {};
    // AT_EMPTY_PATH makes statx report on fd itself, and the size is stored only on success.
    if (::statx(fd, "", AT_EMPTY_PATH, STATX_SIZE, &info) != 0)
        return -1;
    *size = static_cast<off_t>(info.stx_size);
    return 0;
}

int realLockExclusive(int fd) {
    // LOCK_NB turns a lock held elsewhere into an immediate error instead of a wait.
    return ::flock(fd, LOCK_EX | LOCK_NB);
}

// Filled by position, so the order must follow the members of SystemCalls. open is variadic and
// does not fit a three-argument pointer, which is why realOpen stands in for it.
constexpr SystemCalls kRealTable{
    realOpen,     ::close,   ::read,     ::write,  ::lseek,
    realFileSize, ::stat,    ::unlink,   ::rename, ::fsync,
    ::opendir,    ::readdir, ::closedir, ::lstat,  realLockExclusive,
};

// A working copy: changes made through table() land here, and kRealTable stays intact for
// restoreRealTable.
SystemCalls activeTable = kRealTable;
FaultPlan activePlan;
std::uint64_t totalCalls = 0;
// Indexed by the value of Call, so a new enumerator also needs kCallKinds raised.
std::array<std::uint64_t, kCallKinds> callsByKind{};

// Counts the call and tells whether it is to fail; errno is set when it is.
bool faultHits(Call call) {
    // Counted before the verdict: the first call is number 1, and calls that are made to fail
    // count as well.
    ++totalCalls;
    ++callsByKind[static_cast<std::size_t>(call)];
    switch (activePlan.mode) {
    case FaultMode::None:
        return false;
    case FaultMode::FailOnce:
        // With atCall 3, calls 1 and 2 run, 3 fails, and 4 runs again.
        if (totalCalls != activePlan.atCall)
            return false;
        break;
    case FaultMode::FailOnward:
        // With atCall 3, calls 1 and 2 run, and from 3 on they fail until the plan changes.
        if (totalCalls < activePlan.atCall)
            return false;
        break;
    case FaultMode::Crash:
        // SIGKILL cannot be caught, so neither destructors nor exit handlers run.
        if (totalCalls == activePlan.atCall)
            ::kill(::getpid(), SIGKILL);
        return false;
    }
    // Only the two failing modes get this far; the others have returned.
    errno = activePlan.error;
    return true;
}

#ifdef MORVALUX_TEST_HOOKS
std::string callCountFile;

void writeCallCount() {
    if (callCountFile.empty())
        return;
    // Uses stdio directly, so writing the total does not add to it.
    if (std::FILE* out = std::fopen(callCountFile.c_str(), "w")) {
        std::fprintf(out, "%llu\n", static_cast<unsigned long long>(totalCalls));
        std::fclose(out);
    }
}
#endif

} // namespace

const char* callName(Call call) {
    switch (call) {
    case Call::Open:
        return "open";
    case Call::Close:
        return "close";
    case Call::Read:
        return "read";
    case Call::Write:
        return "write";
    case Call::Seek:
        return "lseek";
    case Call::FileStat:
        return "statx";
    case Call::PathStat:
        return "stat";
    case Call::Unlink:
        return "unlink";
    case Call::Rename:
        return "rename";
    case Call::Sync:
        return "fsync";
    case Call::OpenDir:
        return "opendir";
    case Call::ReadDir:
        return "readdir";
    case Call::CloseDir:
        return "closedir";
    case Call::LinkStat:
        return "lstat";
    case Call::Lock:
        return "flock";
    }
    return "?";
}

SystemCalls& table() {
    return activeTable;
}
void restoreRealTable() {
    activeTable = kRealTable;
}

// The plan is measured against the running total: after 10 calls, FailOnce at call 3 does not hit
// unless resetCallCounts comes first.
void armFault(const FaultPlan& plan) {
    activePlan = plan;
}
void disarmFault() {
    activePlan = FaultPlan{};
}

std::uint64_t callCount() {
    return totalCalls;
}
std::uint64_t callCount(Call call) {
    return callsByKind[static_cast<std::size_t>(call)];
}
void resetCallCounts() {
    totalCalls = 0;
    callsByKind.fill(0);
}

int errnoFromName(const char* name) {
    struct Named {
        const char* name;
        int value;
    };
    static constexpr Named kNames[] = {
        {"EIO", EIO},       {"ENOSPC", ENOSPC}, {"EACCES", EACCES}, {"EROFS", EROFS},
        {"EDQUOT", EDQUOT}, {"ENOENT", ENOENT}, {"EMFILE", EMFILE}, {"EPERM", EPERM},
        {"EXDEV", EXDEV},   {"EBADF", EBADF},   {"EINTR", EINTR},   {"ENOTDIR", ENOTDIR},
    };
    for (const Named& entry : kNames)
        if (std::strcmp(entry.name, name) == 0)
            return entry.value;
    // No listed name has the value 0, so installFaultsFromEnvironment can take it as unknown and
    // arm nothing.
    return 0;
}

void installFaultsFromEnvironment() {
#ifdef MORVALUX_TEST_HOOKS
    if (const char* countFile = std::getenv("MORVALUX_CALL_COUNT"); countFile && *countFile) {
        callCountFile = countFile;
        std::atexit(writeCallCount);
    }
    const char* setting = std::getenv("MORVALUX_FAULT");
    if (setting == nullptr || *setting == '\0')
        return;
    char* rest = nullptr;
    // For "12:EIO:once" this gives 12 and leaves rest at ":EIO:once".
    const unsigned long long at = std::strtoull(setting, &rest, 10);
    // A call number of 0 or a missing colon drops the setting without a message.
    if (at == 0 || rest == nullptr || *rest != ':')
        return;
    const std::string tail(rest + 1);
    if (tail == "crash") {
        armFault({FaultMode::Crash, at, 0});
        return;
    }
    const std::size_t colon = tail.find(':');
    const std::string errName = tail.substr(0, colon);
    // "EIO" alone has no second colon, so the whole tail is the error name and the mode is once.
    const std::string modeName = colon == std::string::npos ? "once" : tail.substr(colon + 1);
    const int error = errnoFromName(errName.c_str());
    if (error == 0)
        return;
    // Any mode word other than "onward" also means once.
    armFault({modeName == "onward" ? FaultMode::FailOnward : FaultMode::FailOnce, at, error});
#endif
}

int open(const char* path, int flags, mode_t mode) {
    if (faultHits(Call::Open))
        return -1;
    // O_CLOEXEC goes onto every open here, so that a program started by exec does not inherit the
    // descriptor.
    return activeTable.open(path, flags | O_CLOEXEC, mode);
}

int close(int fd) {
    if (faultHits(Call::Close)) {
        // A failed close still releases the descriptor on Linux; do the same
        // so that injected faults do not leak handles.
        const int saved = errno;
        activeTable.close(fd);
        errno = saved;
        return -1;
    }
    return activeTable.close(fd);
}

ssize_t read(int fd, void* buffer, size_t count) {
    if (faultHits(Call::Read))
        return -1;
    return activeTable.read(fd, buffer, count);
}

ssize_t write(int fd, const void* buffer, size_t count) {
    if (faultHits(Call::Write))
        return -1;
    return activeTable.write(fd, buffer, count);
}

off_t lseek(int fd, off_t offset, int whence) {
    if (faultHits(Call::Seek))
        return -1;
    return activeTable.lseek(fd, offset, whence);
}

int fileSize(int fd, off_t* size) {
    if (faultHits(Call::FileStat))
        return -1;
    return activeTable.fileSize(fd, size);
}

int stat(const char* path, struct stat* info) {
    if (faultHits(Call::PathStat))
        return -1;
    return activeTable.stat(path, info);
}

int unlink(const char* path) {
    if (faultHits(Call::Unlink))
        return -1;
    return activeTable.unlink(path);
}

int rename(const char* from, const char* to) {
    if (faultHits(Call::Rename))
        return -1;
    return activeTable.rename(from, to);
}

int fsync(int fd) {
    if (faultHits(Call::Sync))
        return -1;
    return activeTable.fsync(fd);
}

DIR* opendir(const char* path) {
    if (faultHits(Call::OpenDir))
        return nullptr;
    return activeTable.opendir(path);
}

struct dirent* readdir(DIR* dir) {
    if (faultHits(Call::ReadDir))
        return nullptr;
    // readdir returns null both at the end and on an error. With errno cleared first, a null with
    // errno still 0 means the end.
    errno = 0;
    return activeTable.readdir(dir);
}

int closedir(DIR* dir) {
    if (faultHits(Call::CloseDir)) {
        const int saved = errno;
        // As in close, the stream is really released although the caller is told of a failure.
        activeTable.closedir(dir);
        errno = saved;
        return -1;
    }
    return activeTable.closedir(dir);
}

int lstat(const char* path, struct stat* info) {
    if (faultHits(Call::LinkStat))
        return -1;
    return activeTable.lstat(path, info);
}

int lockExclusive(int fd) {
    if (faultHits(Call::Lock))
        return -1;
    return activeTable.lockExclusive(fd);
}

} // namespace mvx::sys
