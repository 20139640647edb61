// A second process that holds a file as another program would (open for writing, or locked)
// until the test lets it go: it signals once it holds the file, and waits for the release on a
// pipe, so that no test waits on time.
#pragma once

#include <string>
#include <sys/types.h>

namespace mvx::test {

// How the holder holds its file.
enum class Hold {
    ReadOnly,  // open for reading only
    WriteOnly, // open for writing only, appending (as a DOS box holds USERS)
    ReadWrite,
    SharedFlock, // open for reading only, with a BSD lock shared
    ExclusiveFlock,
    PosixReadLock, // open for reading only, with a POSIX (fcntl) read lock over the whole file
    OpenFileLock,  // open for reading only, with a lock of the open file description
};

const char* holdName(Hold hold);

class FileHolder {
public:
    // Forks the holder, named name (as /proc/PID/comm shows it), and returns once it holds
    // path; holding() is false when it could not (its open or lock failed).
    FileHolder(const std::string& path, Hold hold, const std::string& name = "holder");
    ~FileHolder(); // lets go, and waits for the holder's end
    FileHolder(const FileHolder&) = delete;
    FileHolder& operator=(const FileHolder&) = delete;

    bool holding() const { return holding_; }
    pid_t pid() const { return pid_; }

private:
    pid_t pid_ = -1;
    int release_ = -1; // the holder's end of the test's write: closed, the holder ends
    bool holding_ = false;
};

} // namespace mvx::test
