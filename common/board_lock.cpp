// The board lock over the seam: a lock file opened without following links, flock'ed at once.
#include "board_lock.h"

#include "dos_path.h"
#include "system_calls.h"

#include <cerrno>
#include <fcntl.h>

namespace mvx {
namespace {

// Opens the lock file, or failing that the guarded file, and asks for an exclusive lock on it.
// acquire keeps the descriptor in handle_ until the destructor closes it, which ends the lock.
int openForLock(std::string_view dosName, int flags) {
    const HostPath host = resolveDosPath(dosName, Lookup::ForCreate);
    if (host.code != 0)
        return -1;
    return sys::open(host.path.c_str(), flags | O_NOFOLLOW, 0644);
}

} // namespace

BoardLock::~BoardLock() {
    if (handle_ >= 0)
        sys::close(handle_);
}

LockResult BoardLock::acquire(std::string_view dosLockName, std::string_view guardedDosName) {
    // A repeated call keeps the first lock and ignores the new names.
    if (handle_ >= 0)
        return LockResult::Held;
    int fd = openForLock(dosLockName, O_RDWR | O_CREAT);
    if (fd < 0)
        fd = openForLock(guardedDosName, O_RDONLY);
    if (fd < 0)
        return LockResult::Unavailable;
    if (sys::lockExclusive(fd) != 0) {
        // Closing may overwrite errno, so it is saved first.
        const int error = errno;
        sys::close(fd);
        return error == EWOULDBLOCK ? LockResult::Busy : LockResult::Unavailable;
    }
    handle_ = fd;
    return LockResult::Held;
}

} // namespace mvx
