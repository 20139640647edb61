// Entry facts without following a final link, replacement of one entry by another, and the
// writability probe, over the system-call seam.
#include "file_entries.h"

#include "dos_error.h"
#include "dos_path.h"
#include "folder_names.h"
#include "io_status.h"
#include "system_calls.h"

namespace mvx {
namespace {

// Works on folder entries by their DOS-style names, as the step before or after a board file is
// replaced. Apart from the wording functions, an operation first resolves its names without
// following a final link, so a link is handled as an entry in its own right, and then makes one
// system call on the host path found. Failures travel through the latched I/O status and not
// through return values, so a caller reads that status afterwards. An entry turned down for its
// kind is also kept in one shared record, which the write probes clear before they look. This
// helper latches a failed call's DOS code and latches nothing on success.
bool succeeded(sys::HostError error) {
    if (error == 0)
        return true;
    latchIoStatus(sys::dosCodeOf(error));
    return false;
}

// Shared by every caller in the program: a new refusal overwrites the one before, and it stays
// until forgetRefusedEntry clears it.
std::optional<RefusedEntry> latestRefusal;

} // namespace

// Other, and a value outside the enumeration, leave the switch and get the closing words. The
// texts are literals, so the pointer stays good for the whole run.
const char* describeEntryKind(sys::EntryKind kind) {
    switch (kind) {
    case sys::EntryKind::None:
        return "missing";
    case sys::EntryKind::PlainFile:
        return "a plain file";
    case sys::EntryKind::Folder:
        return "a folder";
    case sys::EntryKind::Link:
        return "a symbolic link";
    case sys::EntryKind::Fifo:
        return "a named pipe (FIFO)";
    case sys::EntryKind::Socket:
        return "a socket";
    case sys::EntryKind::CharacterDevice:
        return "a character device";
    case sys::EntryKind::BlockDevice:
        return "a block device";
    case sys::EntryKind::Other:
        break;
    }
    return "no plain file";
}

// With dosName "USERS", kind Fifo and throughLink set, the text is "USERS is a symbolic link to a
// named pipe (FIFO)"; without throughLink the middle part drops out.
std::string describeRefusal(const RefusedEntry& refused) {
    std::string text = refused.dosName + " is ";
    if (refused.throughLink)
        text += "a symbolic link to ";
    return text + describeEntryKind(refused.kind);
}

// The reference is to the shared record itself, so a later refusal or clearing shows through it.
// Copy the value to keep it across another open.
const std::optional<RefusedEntry>& lastRefusedEntry() {
    return latestRefusal;
}

void forgetRefusedEntry() {
    latestRefusal.reset();
}

void refuseEntry(std::string_view dosName, sys::EntryKind kind, bool throughLink) {
    // Only a name can be refused for what it is; a missing or plain one is refused otherwise.
    if (kind == sys::EntryKind::None || kind == sys::EntryKind::PlainFile)
        kind = sys::EntryKind::Other;
    // The name is copied because the view may not outlive the call, while the record does.
    latestRefusal = RefusedEntry{std::string(dosName), kind, throughLink};
    latchIoStatus(dos::kAccessDenied);
}

void latchOpenFailure(std::string_view dosName, const std::string& hostPath, bool followed,
                      sys::HostError error) {
    if (sys::kindOf(error) != sys::ErrorKind::NotPlainFile) {
        latchIoStatus(sys::dosCodeOf(error));
        return;
    }
    // The entry changed since the lookup; what it is now is asked for the line only.
    sys::PathFacts entry;
    sys::PathFacts target;
    // The link itself is looked at first; its target is asked for only when the open followed
    // links and this entry is one. For an open that did not follow, the refusal names the link and
    // not what lies behind it.
    const bool isLink = sys::linkFacts(hostPath.c_str(), entry) == 0 && entry.isLink;
    const bool throughLink = followed && isLink && sys::pathFacts(hostPath.c_str(), target) == 0;
    refuseEntry(dosName, throughLink ? target.kind : entry.kind, throughLink);
}

OwnershipCheck checkOwnershipKeepable(std::string_view dosName) {
    OwnershipCheck check;
    // ForCreate makes a missing file a success with exists false, which leaves keepable true
    // below; only a failed lookup gives a code here.
    const HostPath host = resolveDosPath(dosName, Lookup::ForCreate, FinalLink::NotFollowed);
    if (host.code != 0) {
        latchIoStatus(host.code);
        check.keepable = false;
        return check;
    }
    if (!host.facts.exists)
        return check;
    sys::AccessFacts facts;
    sys::OwnershipReach reach;
    // The second call needs the facts the first one fills in, and the short circuit skips it when
    // they could not be read. Either failure leaves reason empty, which is how a caller tells it
    // from a real ownership conflict.
    if (!succeeded(sys::readAccess(host.path.c_str(), facts)) ||
        !succeeded(sys::ownershipReach(facts, reach))) {
        check.keepable = false;
        return check;
    }
    const std::string name(dosName);
    // The owner is tested before the group, so when neither can be kept the reason speaks of the
    // owner alone.
    if (!reach.owner) {
        check.keepable = false;
        check.reason = name + " belongs to " + facts.ownerName + ", and a file made by " +
                       reach.operatorName + " cannot be given another owner (run as root or as " +
                       facts.ownerName + ")";
    } else if (!reach.group) {
        check.keepable = false;
        check.reason = name + " has the group " + facts.groupName + ", which " +
                       reach.operatorName + " is not in, so a new " + name +
                       " could not keep it (run as root or as a member of " + facts.groupName + ")";
    }
    return check;
}

// Unlike its neighbours, this hands the lookup's code back in the result and latches nothing;
// removeEntry latches it itself. After a failed lookup only hostPath and code are set and the rest
// keep their defaults, so test code before exists.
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
    // Only a plain file can carry the mark: a folder or link that is not writable still gives
    // false.
    facts.markedReadOnly = facts.isPlainFile && !host.facts.writable;
    facts.size = static_cast<std::uint64_t>(host.facts.size);
    facts.kind = host.facts.kind;
    return facts;
}

void replaceEntry(std::string_view fromDosName, std::string_view toDosName) {
    // The source must exist, while the target may be missing. The source is resolved first, so its
    // code is the one latched when both lookups would fail.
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
    // Compared by drive letter and not by host path: two drives may map into one host file system,
    // where the rename would go through although DOS refuses it.
    if (onDifferentDrives(fromDosName, toDosName)) {
        latchIoStatus(dos::kNotSameDevice);
        return;
    }
    succeeded(renameNamed(from.path, to.path));
}

void removeEntry(std::string_view dosName) {
    const EntryFacts facts = entryFactsOf(dosName);
    if (facts.code != 0) {
        latchIoStatus(facts.code);
        return;
    }
    // The lookup reports a missing entry as no error, so "file not found" has to be latched here.
    if (!facts.exists) {
        latchIoStatus(dos::kFileNotFound);
        return;
    }
    succeeded(unlinkNamed(facts.hostPath));
}

// On failure the stamp returned holds nothing to compare with; look at the latched status before
// using it.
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
    // The target was looked up without following links, so even a dangling link under the new name
    // counts as taken and gives 5.
    if (to.facts.exists) {
        latchIoStatus(dos::kAccessDenied);
        return;
    }
    succeeded(linkNamed(from.path, to.path));
}

// None has two meanings: nothing stands in the way, or the question could not be answered. Only
// the latched status tells them apart.
sys::ReplaceObstacle obstacleToReplacing(std::string_view dosName) {
    sys::ReplaceObstacle obstacle = sys::ReplaceObstacle::None;
    const HostPath host = resolveDosPath(dosName, Lookup::ForCreate, FinalLink::NotFollowed);
    if (host.code != 0) {
        latchIoStatus(host.code);
        return obstacle;
    }
    // The answer is put back to None explicitly, so nothing the failed check may have written to
    // obstacle reaches the caller.
    if (!succeeded(sys::replaceCheck(host.path.c_str(), obstacle)))
        return sys::ReplaceObstacle::None;
    return obstacle;
}

// Each text continues a sentence that starts with the file's name, as in "USERS is append-only: it
// may not be replaced". A value without a case of its own gets the general words at the end.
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

namespace {

// The lookup of an existing file that is to be written: a link, folder, pipe or device under
// the name is refused as the open for writing refuses it.
bool foundToWrite(std::string_view dosName, HostPath& host) {
    // Cleared before the lookup, so that a lookup failing with 5 is not explained by the refusal
    // of an earlier file.
    forgetRefusedEntry();
    host = resolveDosPath(dosName, Lookup::Existing, FinalLink::NotFollowed);
    if (host.code != 0) {
        latchIoStatus(host.code);
        return false;
    }
    if (!host.facts.isPlainFile) {
        refuseEntry(dosName, host.facts.kind);
        return false;
    }
    return true;
}

} // namespace

// Asks by really opening the file for writing and closing it again, with nothing written in
// between.
void checkWritable(std::string_view dosName) {
    HostPath host;
    if (!foundToWrite(dosName, host))
        return;
    sys::FileHandle handle = sys::kNoHandle;
    if (const sys::HostError error =
            sys::open(host.path.c_str(), sys::OpenMode::WriteOnly, handle)) {
        // Passes false for followed because the lookup did not follow a final link either; an
        // entry that became a link since then is reported as the link.
        latchOpenFailure(dosName, host.path, false, error);
        return;
    }
    // A failure to close is latched too, so the probe passes only when both calls succeed.
    succeeded(sys::close(handle));
}

// Shares the lookup and the refusals of checkWritable but asks the system about the path instead
// of opening it, so there is no handle to close.
void askWritableWithoutOpening(std::string_view dosName) {
    HostPath host;
    if (!foundToWrite(dosName, host))
        return;
    if (const sys::HostError error = sys::mayWrite(host.path.c_str()))
        latchIoStatus(sys::dosCodeOf(error));
}

} // namespace mvx
