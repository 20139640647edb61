// POSIX test helpers for what is not a plain file (named pipes, sockets) and for running as
// another user than root.
#pragma once

#include <functional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace mvx::test {

// A named pipe, or a Unix socket's entry, at path (relative to the current folder); false when
// it could not be made.
bool makeFifo(const std::string& path);
bool makeSocket(const std::string& path);

// Whether this process runs as root: the cases about owners, groups and other users need it, and
// skip without it.
bool runningAsRoot();

// The user and group the cases run as when they need a user other than root (nobody's).
inline constexpr uid_t kOtherUser = 65534;
inline constexpr gid_t kOtherGroup = 65534;

// Runs body in a child process as user and group (and only the supplementary groups given);
// answers what body answered (0 to 255), or -1 when the child could not become that user or was
// killed. Root only.
int runAsUser(uid_t user, gid_t group, const std::vector<gid_t>& groups,
              const std::function<int()>& body);

} // namespace mvx::test
