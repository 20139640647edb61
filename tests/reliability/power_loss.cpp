// The flush log kept by a run and the durable board worked out from it.
#include "power_loss.h"

#include "system_calls.h"

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace mvx::reliability {
namespace {

// Logs what a run's flushes would have made durable, then replays the log to get the board after a
// power cut. logFlushesTo puts loggedFlush in place of the sync call, and it appends 'F' entries
// (an inode and its contents) and 'D' entries (a folder's names and inodes). afterPowerLoss reads
// them back in order over the board that durableNow recorded before the run. Names and contents
// meet through inode numbers, so base must describe the same files the run started from.
std::string flushLog;

// Writes eight bytes, lowest first, whatever the host's byte order; Reader::number reads them back
// the same way. 258 becomes 2, 1 and six zero bytes.
void append(std::string& out, std::uint64_t value) {
    for (int i = 0; i < 8; ++i)
        out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

void appendText(std::string& out, const std::string& text) {
    append(out, text.size());
    out += text;
}

// One whole entry per write: a process killed later cannot tear it.
void writeEntry(const std::string& entry) {
    const int fd = ::open(flushLog.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0)
        return;
    std::size_t done = 0;
    while (done < entry.size()) {
        const ssize_t put = ::write(fd, entry.data() + done, entry.size() - done);
        if (put <= 0)
            break;
        done += static_cast<std::size_t>(put);
    }
    ::close(fd);
}

// Has to differ from the empty string, which stands for the board itself.
const std::string kOutside = "\n";

// The path of an open folder below the run's current directory ("" for the
// board itself), or kOutside.
std::string folderBelowBoard(int fd) {
    char target[4096];
    const ssize_t length =
        ::readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), target, sizeof target);
    char here[4096];
    // readlink cuts a long path without an error, so a length that fills the buffer counts as a
    // failure.
    if (length <= 0 || static_cast<std::size_t>(length) >= sizeof target ||
        ::getcwd(here, sizeof here) == nullptr)
        return kOutside;
    const std::string path(target, static_cast<std::size_t>(length));
    const std::string board(here);
    if (path == board)
        return "";
    // The added slash keeps siblings out: with the board at /tmp/board, /tmp/board/MAIL gives MAIL
    // and /tmp/board2 is outside.
    if (path.starts_with(board + "/"))
        return path.substr(board.size() + 1);
    return kOutside;
}

// The folder part of a path below the board ("" for the board's own files).
std::string folderOf(const std::string& name) {
    const std::size_t slash = name.rfind('/');
    return slash == std::string::npos ? "" : name.substr(0, slash);
}

// Stands in for the flush: records what it would make durable instead.
sys::HostError loggedFlush(sys::FileHandle handle) {
    const int fd = static_cast<int>(handle);
    struct stat info {};
    if (::fstat(fd, &info) != 0)
        return errno;
    std::string entry;
    if (S_ISDIR(info.st_mode)) {
        const std::string folder = folderBelowBoard(fd);
        if (folder == kOutside)
            return 0;
        const std::string prefix = folder.empty() ? "" : folder + "/";
        // closedir closes the descriptor it works on, so a duplicate keeps the caller's open. The
        // two share one read position, hence the rewind.
        const int copy = ::dup(fd);
        DIR* dir = copy < 0 ? nullptr : ::fdopendir(copy);
        if (dir == nullptr)
            return errno;
        ::rewinddir(dir);
        std::string names;
        std::uint64_t count = 0;
        while (const dirent* item = ::readdir(dir)) {
            struct stat entryInfo {};
            // Links are not followed and drop out here, as do subfolders, whose files are logged
            // when the subfolder itself is flushed.
            if (::fstatat(fd, item->d_name, &entryInfo, AT_SYMLINK_NOFOLLOW) != 0 ||
                !S_ISREG(entryInfo.st_mode))
                continue;
            appendText(names, prefix + item->d_name);
            append(names, entryInfo.st_ino);
            ++count;
        }
        ::closedir(dir);
        entry.push_back('D');
        appendText(entry, folder);
        append(entry, count);
        entry += names;
    } else {
        // A descriptor of its own, since the flushed one may be open for writing only.
        const int reader =
            ::open(("/proc/self/fd/" + std::to_string(fd)).c_str(), O_RDONLY | O_CLOEXEC);
        if (reader < 0)
            return errno;
        std::string contents(static_cast<std::size_t>(info.st_size), '\0');
        std::size_t done = 0;
        // If the file has shrunk since fstat, a read gets nothing and ends the loop; the resize
        // then drops the unread zero bytes.
        while (done < contents.size()) {
            const ssize_t got = ::pread(reader, contents.data() + done, contents.size() - done,
                                        static_cast<off_t>(done));
            if (got <= 0)
                break;
            done += static_cast<std::size_t>(got);
        }
        ::close(reader);
        contents.resize(done);
        entry.push_back('F');
        // The inode and not the name, so contents flushed under a temporary name still belong to
        // the file after a rename.
        append(entry, info.st_ino);
        appendText(entry, contents);
    }
    writeEntry(entry);
    return 0;
}

// The first read that would pass the end clears ok, and nothing sets it again, so a caller may
// test it once after several reads. data must outlive the reader.
struct Reader {
    const std::string& data;
    std::size_t at = 0;
    bool ok = true;
    std::uint64_t number() {
        if (at + 8 > data.size()) {
            ok = false;
            return 0;
        }
        std::uint64_t value = 0;
        for (std::size_t i = 0; i < 8; ++i)
            value |= static_cast<std::uint64_t>(static_cast<unsigned char>(data[at + i]))
                     << (8 * i);
        at += 8;
        return value;
    }
    std::string text() {
        const std::uint64_t length = number();
        if (!ok || at + length > data.size()) {
            ok = false;
            return {};
        }
        std::string out = data.substr(at, length);
        at += length;
        return out;
    }
};

} // namespace

DurableBoard durableNow(const std::string& folder) {
    DurableBoard board;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        if (!entry.is_regular_file())
            continue;
        struct stat info {};
        if (::stat(entry.path().c_str(), &info) != 0)
            continue;
        const std::string name = std::filesystem::relative(entry.path(), folder).string();
        board.listing[name] = info.st_ino;
        std::ifstream in(entry.path(), std::ios::binary);
        board.contents[info.st_ino] =
            Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    return board;
}

void logFlushesTo(const std::string& logPath) {
    flushLog = logPath;
    sys::table().sync = loggedFlush;
}

// Later entries override earlier ones. Say USERS is inode 7 in base, and the run writes inode 9
// and renames it to USERS. If 9 and then the folder are flushed, USERS has the new contents; if
// the folder alone, it is empty; if neither, it still has inode 7's contents.
Snapshot afterPowerLoss(const DurableBoard& base, const std::string& logPath) {
    DurableBoard board = base;
    std::ifstream in(logPath, std::ios::binary);
    const std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    Reader reader{data};
    while (reader.ok && reader.at < data.size()) {
        const char kind = data[reader.at++];
        if (kind == 'F') {
            const std::uint64_t inode = reader.number();
            const std::string contents = reader.text();
            if (reader.ok)
                board.contents[inode] = Bytes(contents.begin(), contents.end());
        } else if (kind == 'D') {
            const std::string folder = reader.text();
            std::map<std::string, std::uint64_t> listing;
            const std::uint64_t count = reader.number();
            for (std::uint64_t i = 0; reader.ok && i < count; ++i) {
                const std::string name = reader.text();
                listing[name] = reader.number();
            }
            // An entry cut short is dropped before the listing it would replace is touched.
            if (!reader.ok)
                break;
            // This folder's names are replaced; every other folder's stand.
            std::erase_if(board.listing,
                          [&folder](const auto& item) { return folderOf(item.first) == folder; });
            // merge keeps a name that is already present, so the erase has to come first.
            board.listing.merge(listing);
        } else {
            break;
        }
    }
    Snapshot snapshot;
    for (const auto& [name, inode] : board.listing) {
        const auto it = board.contents.find(inode);
        Bytes bytes = it == board.contents.end() ? Bytes{} : it->second;
        // Without a slash, npos + 1 wraps to 0 and the whole name is tested.
        if (isEmptyLockFile(name.substr(name.rfind('/') + 1), bytes.size()))
            continue;
        snapshot.files[name] = std::move(bytes);
    }
    return snapshot;
}

} // namespace mvx::reliability
