// Entry facts without following a final link, replacement of one entry by another, and the
// writability probe, over the system-call seam.
#include "file_entries.h"

#include "dos_error.h"
#include "dos_path.h"
#include "io_status.h"
#include "system_calls.h"

#include <cerrno>
#include <fcntl.h>

namespace mvx {

// Looks at, replaces, deletes or probes one directory entry, in each case turning the DOS name
// into a host path before any system call touches it. entryFactsOf hands a failure back in its
// code field, while the void functions latch theirs as the I/O status. removeEntry relies on
// entryFactsOf to tell a missing entry from a failed lookup.
EntryFacts entryFactsOf(std::string_view dosName) {
    EntryFacts facts;
    const HostPath host = resolveDosPath(dosName, Lookup::ForCreate);
    facts.hostPath = host.path;
    if (host.code != 0) {
        facts.code = host.code;
        return facts;
    }
    struct stat info {};
    if (sys::lstat(host.path.c_str(), &info) != 0) {
        // ENOENT is an answer here and not an error: code is left alone, and removeEntry later
        // sees from exists that there is nothing to delete.
        if (errno != ENOENT)
            facts.code = dos::codeFromErrno(errno);
        return facts;
    }
    constexpr mode_t kWriteBits = S_IWUSR | S_IWGRP | S_IWOTH;
    facts.exists = true;
    facts.isLink = S_ISLNK(info.st_mode);
    facts.isFolder = S_ISDIR(info.st_mode);
    facts.isPlainFile = S_ISREG(info.st_mode);
    // One write bit for owner, group or others is enough to clear the mark: mode 0444 is
    // read-only, 0464 is not.
    facts.markedReadOnly = facts.isPlainFile && (info.st_mode & kWriteBits) == 0;
    facts.size = static_cast<std::uint64_t>(info.st_size);
    return facts;
}

void replaceEntry(std::string_view fromDosName, std::string_view toDosName) {
    const HostPath from = resolveDosPath(fromDosName, Lookup::Existing);
    if (from.code != 0) {
        latchIoStatus(from.code);
        return;
    }
    // The target may be missing; one that exists is replaced by rename, where RecordFile::renameTo
    // would refuse.
    const HostPath to = resolveDosPath(toDosName, Lookup::ForCreate);
    if (to.code != 0) {
        latchIoStatus(to.code);
        return;
    }
    if (sys::rename(from.path.c_str(), to.path.c_str()) != 0)
        latchIoStatus(dos::codeFromErrno(errno));
}

void removeEntry(std::string_view dosName) {
    const EntryFacts facts = entryFactsOf(dosName);
    if (facts.code != 0) {
        latchIoStatus(facts.code);
        return;
    }
    if (!facts.exists) {
        latchIoStatus(dos::FileNotFound);
        return;
    }
    if (sys::unlink(facts.hostPath.c_str()) != 0)
        latchIoStatus(dos::codeFromErrno(errno));
}

void checkWritable(std::string_view dosName) {
    const HostPath host = resolveDosPath(dosName, Lookup::Existing);
    if (host.code != 0) {
        latchIoStatus(host.code);
        return;
    }
    // Without O_CREAT or O_TRUNC the probe leaves the contents as they are.
    const int fd = sys::open(host.path.c_str(), O_WRONLY | O_NOFOLLOW);
    if (fd < 0) {
        latchIoStatus(dos::codeFromErrno(errno));
        return;
    }
    if (sys::close(fd) != 0)
        latchIoStatus(dos::codeFromErrno(errno));
}

} // namespace mvx
