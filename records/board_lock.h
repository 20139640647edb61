// BoardLock: the lock that one run holds on the board files it changes, and a preview's share.
//
// An advisory lock of the host on a lock file beside the files it guards
// (USERS.LCK beside USERS), held while the BoardLock lives and released by
// the system however the process ends, a kill included: nothing stale is
// ever left to clean up. For the same reason a lock file is never removed;
// removing one races with a run that has just opened it. A lock file is
// never opened through a link, and only a plain file is one.
#pragma once

#include "system_calls.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace mvx {

// The lock files of the board: USERS.LCK beside USERS (USERS and USERINDX),
// EMAIL.LCK beside EMAIL, AREAS.LCK in the folder of the file lists.
inline constexpr const char* kUsersLockName = "USERS.LCK";
inline constexpr const char* kEmailLockName = "EMAIL.LCK";
inline constexpr const char* kAreasLockName = "AREAS.LCK";

// Whether a file name (a host name, any folder in front) is a board lock
// file's, which board comparisons leave out.
bool isBoardLockName(std::string_view name);

enum class LockResult : std::uint8_t {
    Held,        // this run holds the board (a share of it, for acquireShared)
    Busy,        // another run holds it; nothing may be changed
    Unavailable, // no lock could be taken: code() and reason() say why, the code latched too
};

class BoardLock {
public:
    BoardLock() = default;
    ~BoardLock() { release(); }
    BoardLock(const BoardLock&) = delete;
    BoardLock& operator=(const BoardLock&) = delete;

    // The exclusive lock of a run that changes the board, on the lock file
    // dosLockName: made when missing (mode 0664; made by root, with its
    // folder's owner and group, so that the board's own user can open it),
    // opened when there for reading and writing, or for reading only where
    // this user may not write it (the lock holds either way). Busy while
    // another run holds it, or a preview its share. Unavailable when the lock
    // file can neither be made nor opened, or is no plain file: no other file
    // is ever locked in its place. A lock file that is missing on a
    // write-protected disk guards nothing, since no run can write there:
    // Held then, with held() false and lockFileMissing() true. A lock already
    // held stays held: asking again is harmless.
    [[nodiscard]] LockResult acquire(std::string_view dosLockName);

    // A preview's share of the lock, held while it reads, so that a run
    // started meanwhile finds the board Busy: the existing lock file is opened
    // for reading only and nothing is made. Busy while a run holds the lock.
    // No lock file means no run holds the board: Held then, with held() false
    // and lockFileMissing() true, nothing being open.
    [[nodiscard]] LockResult acquireShared(std::string_view dosLockName);

    // A preview's share, judged as the run's lock would be: where there is no
    // lock file, Unavailable, with the run's own reason, when the run could
    // not make one (a folder it may not write); nothing is made either way.
    [[nodiscard]] LockResult acquireForPreview(std::string_view dosLockName);

    // Gives the lock up; a failed release is left to the system.
    void release();
    bool held() const { return handle_ != sys::kNoHandle; }
    bool lockFileMissing() const { return lockFileMissing_; }

    // Why the latest acquire was Unavailable (0 and empty otherwise): the DOS
    // code, and one line's words naming the lock file, such as "USERS.LCK can
    // be neither made nor opened: access denied (DOS error 5)" or "USERS.LCK
    // is a symbolic link".
    std::uint16_t code() const { return code_; }
    const std::string& reason() const { return reason_; }

private:
    LockResult take(std::string_view dosLockName, bool shared);
    LockResult unavailable(std::uint16_t code, std::string reason);

    sys::FileHandle handle_ = sys::kNoHandle;
    bool lockFileMissing_ = false;
    std::uint16_t code_ = 0;
    std::string reason_;
};

} // namespace mvx
