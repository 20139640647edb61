// The board lock over the seam's advisory locks, with DOS codes latched on failure.
#include "board_lock.h"

#include "dos_error.h"
#include "dos_path.h"
#include "file_entries.h"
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
    if (held())
        return LockResult::Held;
    lockFileMissing_ = false;
    code_ = 0;
    reason_.clear();
    forgetRefusedEntry();
    const std::string name(dosLockName);
    const HostPath lockFile =
        resolveDosPath(dosLockName, Lookup::ForCreate, FinalLink::NotFollowed);
    if (lockFile.code != 0)
        return unavailable(
            lockFile.code,
            lockFile.clash ? describeClash(*lockFile.clash)
                           : name + " can be neither made nor opened: " + codeText(lockFile.code));
    if (lockFile.facts.exists && !lockFile.facts.isPlainFile) {
        refuseEntry(dosLockName, lockFile.facts.kind);
        return unavailable(dos::AccessDenied, describeRefusal(*lastRefusedEntry()));
    }
    return opened(dosLockName, lockFile.path.c_str(), sys::OpenMode::LockFile);
}

LockResult BoardLock::acquireShared(std::string_view dosLockName) {
    if (held())
        return LockResult::Held;
    lockFileMissing_ = false;
    code_ = 0;
    reason_.clear();
    forgetRefusedEntry();
    const std::string name(dosLockName);
    const HostPath lockFile = resolveDosPath(dosLockName, Lookup::Existing, FinalLink::NotFollowed);
    if (lockFile.code == dos::FileNotFound || lockFile.code == dos::PathNotFound) {
        lockFileMissing_ = true;
        return LockResult::Held;
    }
    if (lockFile.code != 0)
        return unavailable(
            lockFile.code,
            lockFile.clash ? describeClash(*lockFile.clash)
                           : name + " cannot be opened for reading: " + codeText(lockFile.code));
    if (!lockFile.facts.isPlainFile) {
        refuseEntry(dosLockName, lockFile.facts.kind);
        return unavailable(dos::AccessDenied, describeRefusal(*lastRefusedEntry()));
    }
    return opened(dosLockName, lockFile.path.c_str(), sys::OpenMode::ExistingLockFile);
}

LockResult BoardLock::opened(std::string_view dosLockName, const char* hostPath,
                             sys::OpenMode mode) {
    const bool shared = mode == sys::OpenMode::ExistingLockFile;
    const std::string name(dosLockName);
    sys::FileHandle handle = sys::kNoHandle;
    if (const sys::HostError error = sys::open(hostPath, mode, handle)) {
        // Gone since the lookup: no run holds the board.
        if (shared && sys::kindOf(error) == sys::ErrorKind::NotFound) {
            lockFileMissing_ = true;
            return LockResult::Held;
        }
        latchOpenFailure(dosLockName, hostPath, false, error);
        const std::uint16_t code = takeIoStatus();
        if (const auto& refused = lastRefusedEntry())
            return unavailable(code, describeRefusal(*refused));
        return unavailable(code, name +
                                     (shared ? " cannot be opened for reading: "
                                             : " can be neither made nor opened: ") +
                                     codeText(code));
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
    return unavailable(code, name + " cannot be locked: " + codeText(code));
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

std::string boardBusyLine(std::string_view dosLockName) {
    return "Another run holds this board (" + std::string(dosLockName) +
           " is locked); nothing was changed.";
}

} // namespace mvx
