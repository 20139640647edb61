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
    succeeded(renameNamed(from.path, to.path));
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
    succeeded(unlinkNamed(facts.hostPath));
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
