// The floor of a crash-safe pack of the user file: the pack's record transfers and its
// flushes and renames, with nothing else.
//
// Usage: pack-floor   (in the board's folder, USERS, USERINDX and EMAIL side by side)
// Reads USERS one 2,273-byte record at a time and writes the kept ones (record 0 and every
// user with a name) to a new USERS and their first 36 bytes to a new USERINDX, then copies
// EMAIL one 84-byte record at a time with its recipient renumbered; flushes the three new
// files, renames each over the old one and flushes the folder. One request per record
// transfer, as the record layer makes them: what SLIMROLL cannot do with less.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

namespace {

constexpr std::size_t kUserSize = 2273;
constexpr std::size_t kIndexSize = 36;
constexpr std::size_t kMailSize = 84;
constexpr std::size_t kRecipientAt = 78;

[[noreturn]] void fail(const char* what, const char* name) {
    std::fprintf(stderr, "pack-floor: %s %s: %s\n", what, name, std::strerror(errno));
    std::exit(1);
}

int openOrFail(const char* name, int flags) {
    const int fd = open(name, flags, 0644);
    if (fd < 0)
        fail("cannot open", name);
    return fd;
}

void writeOrFail(int fd, const unsigned char* bytes, std::size_t size, off_t at, const char* name) {
    if (pwrite(fd, bytes, size, at) != static_cast<ssize_t>(size))
        fail("cannot write", name);
}

} // namespace

int main() {
    const int users = openOrFail("USERS", O_RDONLY);
    const int newUsers = openOrFail("USERS.NEW", O_RDWR | O_CREAT | O_EXCL);
    const int newIndex = openOrFail("USERINDX.NEW", O_RDWR | O_CREAT | O_EXCL);
    unsigned char user[kUserSize];
    std::vector<std::int16_t> newNumberOf(32768, 0);
    std::int16_t kept = 0;
    for (std::size_t number = 0;; ++number) {
        const ssize_t got = pread(users, user, kUserSize, static_cast<off_t>(number * kUserSize));
        if (got < 0)
            fail("cannot read", "USERS");
        if (static_cast<std::size_t>(got) != kUserSize)
            break;
        if (number != 0 && user[0] == 0)
            continue;
        const auto record = static_cast<off_t>(kept);
        writeOrFail(newUsers, user, kUserSize, record * static_cast<off_t>(kUserSize), "USERS.NEW");
        writeOrFail(newIndex, user, kIndexSize, record * static_cast<off_t>(kIndexSize),
                    "USERINDX.NEW");
        if (number != 0 && number < newNumberOf.size())
            newNumberOf[number] = kept;
        ++kept;
    }
    const int email = openOrFail("EMAIL", O_RDONLY);
    const int newEmail = openOrFail("EMAIL.NEW", O_RDWR | O_CREAT | O_EXCL);
    unsigned char mail[kMailSize];
    for (off_t at = 0;; at += static_cast<off_t>(kMailSize)) {
        const ssize_t got = pread(email, mail, kMailSize, at);
        if (got < 0)
            fail("cannot read", "EMAIL");
        if (static_cast<std::size_t>(got) != kMailSize)
            break;
        const auto recipient =
            static_cast<std::int16_t>(mail[kRecipientAt] | (mail[kRecipientAt + 1] << 8));
        const std::int16_t renumbered =
            recipient > 0 ? newNumberOf[static_cast<std::size_t>(recipient)] : recipient;
        mail[kRecipientAt] = static_cast<unsigned char>(renumbered & 0xFF);
        mail[kRecipientAt + 1] = static_cast<unsigned char>((renumbered >> 8) & 0xFF);
        writeOrFail(newEmail, mail, kMailSize, at, "EMAIL.NEW");
    }
    for (const auto& [fd, name] :
         {std::pair{newUsers, "USERS.NEW"}, std::pair{newIndex, "USERINDX.NEW"},
          std::pair{newEmail, "EMAIL.NEW"}})
        if (fsync(fd) != 0)
            fail("cannot flush", name);
    for (const auto& [from, to] :
         {std::pair{"USERS.NEW", "USERS"}, std::pair{"USERINDX.NEW", "USERINDX"},
          std::pair{"EMAIL.NEW", "EMAIL"}})
        if (rename(from, to) != 0)
            fail("cannot rename", from);
    const int folder = openOrFail(".", O_RDONLY | O_DIRECTORY);
    if (fsync(folder) != 0)
        fail("cannot flush", ".");
    std::printf("%d\n", kept);
    return 0;
}
