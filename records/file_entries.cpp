// Entry facts without following a final link, replacement of one entry by another, and the
// writability probe, over the system-call seam.
#include "file_entries.h"

#include "dos_error.h"
#include "dos_path.h"
#include "io_status.h"
#include "system_calls.h"

namespace mvx {
namespace {

bool succeeded(sys::HostError error) {
    if (error == 0)
        return true;
    latchIoStatus(sys::dosCodeOf(error));
    return false;
}

} // namespace

EntryFacts entryFactsOf(std::string_view dosName) {
    EntryFacts facts;
    const HostPath host = resolveDosPath(dosName, Lookup::ForCreate, FinalLink::NotFollowed);
    facts.hostPath = host.path;
    facts.code = host.code;
    if (host.code != 0)
        return facts;
    facts.exists = host.facts.exists;
    facts.isLink = host.facts.isLink;
    facts.isFolder = host.facts.isFolder;
    facts.isPlainFile = host.facts.isPlainFile;
    facts.markedReadOnly = facts.isPlainFile && !host.facts.writable;
    facts.size = static_cast<std::uint64_t>(host.facts.size);
    return facts;
}

void replaceEntry(std::string_view fromDosName, std::string_view toDosName) {
    const HostPath from = resolveDosPath(fromDosName, Lookup::Existing, FinalLink::NotFollowed);
    if (from.code != 0) {
        latchIoStatus(from.code);
        return;
    }
    const HostPath to = resolveDosPath(toDosName, Lookup::ForCreate, FinalLink::NotFollowed);
    if (to.code != 0) {
        latchIoStatus(to.code);
        return;
    }
    if (onDifferentDrives(fromDosName, toDosName)) {
        latchIoStatus(dos::NotSameDevice);
        return;
    }
    succeeded(sys::rename(from.path.c_str(), to.path.c_str()));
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
    succeeded(sys::unlink(facts.hostPath.c_str()));
}

sys::FileStamp stampOfEntry(std::string_view dosName) {
    sys::FileStamp stamp;
    const HostPath host = resolveDosPath(dosName, Lookup::Existing, FinalLink::NotFollowed);
    if (host.code != 0) {
        latchIoStatus(host.code);
        return stamp;
    }
    succeeded(sys::stamp(host.path.c_str(), stamp));
    return stamp;
}

void linkEntry(std::string_view existingDosName, std::string_view newDosName) {
    const HostPath from = resolveDosPath(existingDosName, Lookup::Existing, FinalLink::NotFollowed);
    if (from.code != 0) {
        latchIoStatus(from.code);
        return;
    }
    const HostPath to = resolveDosPath(newDosName, Lookup::ForCreate, FinalLink::NotFollowed);
    if (to.code != 0) {
        latchIoStatus(to.code);
        return;
    }
    if (to.facts.exists) {
        latchIoStatus(dos::AccessDenied);
        return;
    }
    succeeded(sys::link(from.path.c_str(), to.path.c_str()));
}

sys::ReplaceObstacle obstacleToReplacing(std::string_view dosName) {
    sys::ReplaceObstacle obstacle = sys::ReplaceObstacle::None;
    const HostPath host = resolveDosPath(dosName, Lookup::ForCreate, FinalLink::NotFollowed);
    if (host.code != 0) {
        latchIoStatus(host.code);
        return obstacle;
    }
    if (!succeeded(sys::replaceCheck(host.path.c_str(), obstacle)))
        return sys::ReplaceObstacle::None;
    return obstacle;
}

const char* describeObstacle(sys::ReplaceObstacle obstacle) {
    using sys::ReplaceObstacle;
    switch (obstacle) {
    case ReplaceObstacle::None:
        return "can be replaced";
    case ReplaceObstacle::ReadOnlyFileSystem:
        return "is on a file system mounted read-only (a write-protected disk)";
    case ReplaceObstacle::FolderNotWritable:
        return "is in a folder whose names the operator may not change";
    case ReplaceObstacle::FolderAppendOnly:
        return "is in an append-only folder, where no name may be replaced or removed";
    case ReplaceObstacle::FolderImmutable:
        return "is in an immutable folder, which nobody may change";
    case ReplaceObstacle::FileImmutable:
        return "is immutable or marked read-only: it may not be replaced";
    case ReplaceObstacle::FileAppendOnly:
        return "is append-only: it may not be replaced";
    case ReplaceObstacle::MountPoint:
        return "has a file system mounted on it (a bind mount): it cannot be replaced by "
               "a new file";
    case ReplaceObstacle::StickyFolder:
        return "is another user's file in a sticky folder, which only its owner, the "
               "folder's owner or root may replace";
    }
    return "cannot be replaced";
}

void checkWritable(std::string_view dosName) {
    const HostPath host = resolveDosPath(dosName, Lookup::Existing);
    if (host.code != 0) {
        latchIoStatus(host.code);
        return;
    }
    sys::FileHandle handle = sys::kNoHandle;
    if (!succeeded(sys::open(host.path.c_str(), sys::OpenMode::WriteOnly, handle)))
        return;
    succeeded(sys::close(handle));
}

void askWritable(std::string_view dosName) {
    const HostPath host = resolveDosPath(dosName, Lookup::Existing);
    if (host.code != 0) {
        latchIoStatus(host.code);
        return;
    }
    if (const sys::HostError error = sys::mayWrite(host.path.c_str()))
        latchIoStatus(sys::dosCodeOf(error));
}

} // namespace mvx
