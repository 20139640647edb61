// The holder process: fork, open and lock, a byte on the ready pipe, then a read until release.
#include "file_holder.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace mvx::test {
namespace {

// The three locking kinds fall to the default with ReadOnly: their locks are taken on a descriptor
// opened for reading only.
int openFlags(Hold hold) {
    switch (hold) {
    case Hold::WriteOnly:
        return O_WRONLY | O_APPEND;
    case Hold::ReadWrite:
        return O_RDWR;
    default:
        return O_RDONLY;
    }
}

// In the forked child: only calls that are safe after a fork of a threaded process.
bool holdFile(const char* path, Hold hold) {
    const int fd = ::open(path, openFlags(hold));
    if (fd < 0)
        return false;
    // Zeroed start and length, counted from SEEK_SET, cover the whole file however long it grows;
    // F_OFD_SETLK also needs l_pid to be 0.
    struct flock range {};
    range.l_type = F_RDLCK;
    range.l_whence = SEEK_SET;
    // The lock calls do not wait, so a lock already taken elsewhere is an "n" at once and not a
    // test that hangs. The descriptor stays open on success, because closing it would give the
    // lock up; the holder's end closes it.
    switch (hold) {
    case Hold::SharedFlock:
        return ::flock(fd, LOCK_SH | LOCK_NB) == 0;
    case Hold::ExclusiveFlock:
        return ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    case Hold::PosixReadLock:
        return ::fcntl(fd, F_SETLK, &range) == 0;
    case Hold::OpenFileLock:
        return ::fcntl(fd, F_OFD_SETLK, &range) == 0;
    default:
        return true;
    }
}

} // namespace

const char* holdName(Hold hold) {
    switch (hold) {
    case Hold::ReadOnly:
        return "open for reading";
    case Hold::WriteOnly:
        return "open for writing";
    case Hold::ReadWrite:
        return "open for reading and writing";
    case Hold::SharedFlock:
        return "a shared BSD lock";
    case Hold::ExclusiveFlock:
        return "an exclusive BSD lock";
    case Hold::PosixReadLock:
        return "a POSIX read lock";
    case Hold::OpenFileLock:
        return "a lock of an open file description";
    }
    return "?";
}

FileHolder::FileHolder(const std::string& path, Hold hold, const std::string& name) {
    int ready[2];
    int release[2];
    // Close-on-exec keeps a program the test executes later from inheriting the write end of
    // release, which would keep the holder waiting after the test let go.
    if (::pipe2(ready, O_CLOEXEC) != 0)
        return;
    if (::pipe2(release, O_CLOEXEC) != 0) {
        ::close(ready[0]);
        ::close(ready[1]);
        return;
    }
    pid_ = ::fork();
    if (pid_ == 0) {
        ::close(ready[0]);
        ::close(release[1]);
        ::prctl(PR_SET_NAME, name.c_str(), 0, 0, 0);
        const char answer = holdFile(path.c_str(), hold) ? 'y' : 'n';
        [[maybe_unused]] const ssize_t told = ::write(ready[1], &answer, 1);
        char ignored = 0;
        // Nothing is written to release: the read returns 0 once the write end is closed, by the
        // destructor or by the test process's own end.
        while (::read(release[0], &ignored, 1) < 0 && errno == EINTR) {
        }
        ::_exit(0);
    }
    ::close(ready[1]);
    ::close(release[0]);
    release_ = release[1];
    char answer = 0;
    ssize_t got = 0;
    do
        got = ::read(ready[0], &answer, 1);
    while (got < 0 && errno == EINTR);
    ::close(ready[0]);
    // When the fork fails, or the holder ends before it answers, the read meets the end of the
    // pipe with 0 bytes and holding_ stays false.
    holding_ = pid_ > 0 && got == 1 && answer == 'y';
}

FileHolder::~FileHolder() {
    // The close must come before the wait: the holder ends only when its read does, so the other
    // order would wait forever.
    if (release_ >= 0)
        ::close(release_);
    if (pid_ > 0) {
        int status = 0;
        while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
    }
}

} // namespace mvx::test
