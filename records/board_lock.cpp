// The board lock over the seam's advisory lock, with DOS codes latched on failure.
#include "board_lock.h"

#include "dos_error.h"
#include "dos_path.h"
#include "folder_names.h"
#include "io_status.h"

namespace mvx {

bool isBoardLockName(std::string_view name) {
    const std::size_t slash = name.find_last_of("/\\");
    if (slash != std::string_view::npos)
        name.remove_prefix(slash + 1);
    for (const char* lock : {kUsersLockName, kEmailLockName, kAreasLockName})
        if (sameNameIgnoringCase(name, lock))
            return true;
    return false;
}

LockResult BoardLock::acquire(std::string_view dosLockName, std::string_view guardedDosName) {
    if (held())
        return LockResult::Held;
    sys::FileHandle handle = sys::kNoHandle;
    const HostPath lockFile =
        resolveDosPath(dosLockName, Lookup::ForCreate, FinalLink::NotFollowed);
    if (lockFile.code == 0 && openNamed(lockFile.path, sys::OpenMode::LockFile, handle) == 0)
        return lockOpened(handle);
    // No lock file to be had: every run that meets the same folder falls
    // back the same way, so the guarded file's own lock excludes them alike.
    const HostPath guarded = resolveDosPath(guardedDosName, Lookup::Existing);
    if (guarded.code != 0) {
        latchIoStatus(guarded.code);
        return LockResult::Unavailable;
    }
    if (const sys::HostError error =
            sys::open(guarded.path.c_str(), sys::OpenMode::ReadOnly, handle)) {
        latchIoStatus(sys::dosCodeOf(error));
        return LockResult::Unavailable;
    }
    return lockOpened(handle);
}

LockResult BoardLock::lockOpened(sys::FileHandle handle) {
    const sys::HostError error = sys::lock(handle);
    if (error == 0) {
        handle_ = handle;
        return LockResult::Held;
    }
    sys::close(handle); // a failure to let go of a lock never held changes nothing
    if (sys::kindOf(error) == sys::ErrorKind::Busy)
        return LockResult::Busy;
    latchIoStatus(sys::dosCodeOf(error));
    return LockResult::Unavailable;
}

void BoardLock::release() {
    if (handle_ == sys::kNoHandle)
        return;
    sys::close(handle_);
    handle_ = sys::kNoHandle;
}

std::string boardBusyLine(std::string_view dosLockName) {
    return "Another run holds this board (" + std::string(dosLockName) +
           " is locked); nothing was changed.";
}

} // namespace mvx
