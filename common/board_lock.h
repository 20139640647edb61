// BoardLock: an exclusive advisory lock on a lock file beside the board files a run changes.
#pragma once

#include <cstdint>
#include <string_view>

namespace mvx {

// The exit status of a tool that found its board held by another run.
inline constexpr int kBoardBusyStatus = 75;

enum class LockResult : std::uint8_t {
    Held,        // this run holds the board's files until the lock goes away
    Busy,        // another run holds them
    Unavailable, // no lock file can be made there, and there is no file to lock
};

class BoardLock {
public:
    BoardLock() = default;
    BoardLock(const BoardLock&) = delete;
    BoardLock& operator=(const BoardLock&) = delete;
    ~BoardLock();

    // Locks the lock file dosLockName (made when missing, never through a
    // link, never removed: removing a lock file races with the next run),
    // or, when the folder takes no new file, the guarded file itself.
    LockResult acquire(std::string_view dosLockName, std::string_view guardedDosName);
    bool held() const { return handle_ >= 0; }

private:
    int handle_ = -1;
};

} // namespace mvx
