// BoardLock: the exclusive lock that one run holds on the board files it changes.
//
// An advisory lock of the host on a lock file beside the files it guards
// (USERS.LCK beside USERS), held while the BoardLock lives and released by
// the system however the process ends, a kill included: nothing stale is
// ever left to clean up. For the same reason a lock file is never removed;
// removing one races with a run that has just opened it.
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
    Held,        // this run holds the board
    Busy,        // another run holds it; nothing may be changed
    Unavailable, // no lock could be taken at all; the code of why is latched
};

class BoardLock {
public:
    BoardLock() = default;
    ~BoardLock() { release(); }
    BoardLock(const BoardLock&) = delete;
    BoardLock& operator=(const BoardLock&) = delete;

    // Takes the lock on the lock file dosLockName, which is created when
    // missing and never opened through a link. Where it cannot be had (a
    // read-only folder, a link planted in its place), the guarded file or
    // folder guardedDosName itself is locked instead, opened for reading;
    // when neither can be opened, Unavailable with the guarded name's code
    // latched (2 when it is not there: nothing to change there). A lock
    // already held stays held: asking again is harmless.
    LockResult acquire(std::string_view dosLockName, std::string_view guardedDosName);

    // Gives the lock up; a failed release is left to the system.
    void release();
    bool held() const { return handle_ != sys::kNoHandle; }

private:
    LockResult lockOpened(sys::FileHandle handle);

    sys::FileHandle handle_ = sys::kNoHandle;
};

} // namespace mvx
