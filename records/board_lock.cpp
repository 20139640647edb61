// The board lock over the seam's advisory locks, with DOS codes latched on failure.
#include "board_lock.h"

#include "dos_error.h"
#include "dos_path.h"
#include "file_entries.h"
#include "folder_names.h"
#include "io_status.h"

namespace mvx {
namespace {

// "access denied (DOS error 5)"
std::string codeText(std::uint16_t code) {
    return std::string(dos::describeCode(code)) + " (DOS error " + std::to_string(code) + ")";
}

} // namespace

bool isBoardLockName(std::string_view name) {
    const std::size_t slash = name.find_last_of("/\\");
    if (slash != std::string_view::npos)
        name.remove_prefix(slash + 1);
    for (const char* lock : {kUsersLockName, kEmailLockName, kAreasLockName})
        if (sameNameIgnoringCase(name, lock))
            return true;
    return false;
}

LockResult BoardLock::acquire(std::string_view dosLockName) {
    return take(dosLockName, false);
}

LockResult BoardLock::acquireShared(std::string_view dosLockName) {
    return take(dosLockName, true);
}

LockResult BoardLock::take(std::string_view dosLockName, bool shared) {
    if (held())
        return LockResult::Held;
    lockFileMissing_ = false;
    code_ = 0;
    reason_.clear();
    forgetRefusedEntry();
    // A preview's share tells in the words of the run it stands for.
    const std::string cannot = std::string(dosLockName) + " can be neither made nor opened: ";
    // A share makes no lock file: none there, or none in a folder that is not there, means
    // that no run holds the board.
    const HostPath lockFile = resolveDosPath(
        dosLockName, shared ? Lookup::Existing : Lookup::ForCreate, FinalLink::NotFollowed);
    if (shared && (lockFile.code == dos::kFileNotFound || lockFile.code == dos::kPathNotFound)) {
        lockFileMissing_ = true;
        return LockResult::Held;
    }
    if (lockFile.code != 0)
        return unavailable(lockFile.code, lockFile.clash ? describeClash(*lockFile.clash)
                                                         : cannot + codeText(lockFile.code));
    if (lockFile.facts.exists && !lockFile.facts.isPlainFile) {
        refuseEntry(dosLockName, lockFile.facts.kind);
        return unavailable(dos::kAccessDenied, describeRefusal(*lastRefusedEntry()));
    }
    sys::FileHandle handle = sys::kNoHandle;
    if (const sys::HostError error =
            openNamed(lockFile.path,
                      shared ? sys::OpenMode::ExistingLockFile : sys::OpenMode::LockFile, handle)) {
        if (shared && sys::kindOf(error) == sys::ErrorKind::NotFound) { // gone since the lookup
            lockFileMissing_ = true;
            return LockResult::Held;
        }
        // None there and none to be made on a write-protected disk: no one can write there,
        // so there is nothing to guard.
        if (!shared && sys::dosCodeOf(error) == dos::kWriteProtected) {
            lockFileMissing_ = true;
            return LockResult::Held;
        }
        latchOpenFailure(dosLockName, lockFile.path, false, error);
        const std::uint16_t code = takeIoStatus();
        const auto& refused = lastRefusedEntry();
        return unavailable(code, refused ? describeRefusal(*refused) : cannot + codeText(code));
    }
    const sys::HostError error = shared ? sys::lockShared(handle) : sys::lock(handle);
    if (error == 0) {
        handle_ = handle;
        return LockResult::Held;
    }
    sys::close(handle); // a failure to let go of a lock never held changes nothing
    if (sys::kindOf(error) == sys::ErrorKind::Busy)
        return LockResult::Busy;
    const std::uint16_t code = sys::dosCodeOf(error);
    return unavailable(code, std::string(dosLockName) + " cannot be locked: " + codeText(code));
}

LockResult BoardLock::acquireForPreview(std::string_view dosLockName) {
    const LockResult shared = acquireShared(dosLockName);
    if (shared != LockResult::Held || !lockFileMissing_)
        return shared;
    // The run would make the lock file: what keeps it from making one in the
    // folder, asked without making anything.
    const sys::ReplaceObstacle obstacle = obstacleToReplacing(dosLockName);
    if (const std::uint16_t code = takeIoStatus(); code != 0)
        return unavailable(code, std::string(dosLockName) +
                                     " can be neither made nor opened: " + codeText(code));
    std::uint16_t code = 0;
    switch (obstacle) {
    case sys::ReplaceObstacle::FolderNotWritable:
    case sys::ReplaceObstacle::FolderImmutable:
        code = dos::kAccessDenied;
        break;
    default: // a name may still be added to an append-only folder; a read-only mount needs none
        return LockResult::Held;
    }
    return unavailable(code, std::string(dosLockName) +
                                 " can be neither made nor opened: " + codeText(code));
}

LockResult BoardLock::unavailable(std::uint16_t code, std::string reason) {
    code_ = code;
    reason_ = std::move(reason);
    latchIoStatus(code);
    return LockResult::Unavailable;
}

void BoardLock::release() {
    if (handle_ == sys::kNoHandle)
        return;
    sys::close(handle_);
    handle_ = sys::kNoHandle;
}

} // namespace mvx
