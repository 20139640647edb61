// Named pipes, sockets and runs as another user, for the POSIX tests.
#include "special_entries.h"

#include <cstring>
#include <grp.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace mvx::test {

bool makeFifo(const std::string& path) {
    // The umask takes its bits off 0666, and a path that already exists gives false.
    return ::mkfifo(path.c_str(), 0666) == 0;
}

bool makeSocket(const std::string& path) {
    sockaddr_un address{};
    // sun_path is a fixed array that must also hold the closing zero, so a path of exactly its
    // size is refused too.
    if (path.size() >= sizeof address.sun_path)
        return false;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    if (fd < 0)
        return false;
    // The entry stays once the socket is closed.
    const bool bound = ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    // bind makes the entry and fails when the path is already taken.
    return bound;
}

bool runningAsRoot() {
    return ::geteuid() == 0;
}

int runAsUser(uid_t user, gid_t group, const std::vector<gid_t>& groups,
              const std::function<int()>& body) {
    const pid_t child = ::fork();
    if (child < 0)
        return -1;
    if (child == 0) {
        // The order matters: groups, then group, then user, because a process that has given up
        // root may no longer change its groups. Real, effective and saved ids are all set, so body
        // cannot switch back to root.
        if (::setgroups(groups.size(), groups.data()) != 0 ||
            ::setresgid(group, group, group) != 0 || ::setresuid(user, user, user) != 0)
            ::_exit(255);
        ::_exit(body() & 0xFF);
    }
    int status = 0;
    if (::waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) == 255)
        return -1;
    return WEXITSTATUS(status);
}

} // namespace mvx::test
