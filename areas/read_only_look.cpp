// The read-only look at board files: the lookup a tool's open makes, and reading in record order.
#include "read_only_look.h"

#include "common_lines.h"
#include "dos_error.h"
#include "file_entries.h"
#include "io_status.h"
#include "record_file.h"

#include <vector>

namespace mvx {

ToolOpen toolOpenOf(const std::string& dosName) {
    ToolOpen open;
    const HostPath host = resolveDosPath(dosName, Lookup::Existing);
    open.hostPath = host.path;
    open.clash = host.clash;
    if (host.code != 0) {
        open.code = host.code;
        return open;
    }
    open.exists = true;
    open.folder = host.facts.isFolder;
    open.markedReadOnly = !open.folder && markedReadOnlyOrFolder(host);
    open.size = static_cast<std::uint64_t>(host.facts.size);
    if (markedReadOnlyOrFolder(host)) {
        open.code = dos::kAccessDenied;
        return open;
    }
    // What the open for writing would meet besides the mark (a link, an
    // immutable file, a read-only mount, the operator's rights), asked
    // without opening anything for writing.
    open.code = probeOpenExisting(dosName, &open.writeProtected);
    return open;
}

std::string whyLeftAsItIs(const std::string& dosName, std::uint16_t code) {
    const HostPath host = resolveDosPath(dosName, Lookup::Existing, FinalLink::NotFollowed);
    if (host.clash)
        return shownText(describeClash(*host.clash));
    if (host.code == dos::kFileNotFound || host.code == dos::kPathNotFound)
        return "missing";
    if (host.code == 0 && host.facts.kind != sys::EntryKind::PlainFile)
        return describeEntryKind(host.facts.kind);
    if (host.code == 0 && !host.facts.writable)
        return "marked read-only";
    return dos::describeCode(code);
}

RecordRead
readRecords(const std::string& dosName, std::uint16_t recordSize,
            const std::function<void(std::span<const std::uint8_t>, std::uint64_t)>& visit) {
    const std::uint16_t earlier = takeIoStatus();
    RecordRead read;
    const HostPath host = resolveDosPath(dosName, Lookup::Existing);
    RecordFile file;
    file.setName(dosName);
    file.openReadOnly(recordSize);
    read.code = host.code != 0 ? host.code : takeIoStatus();
    read.opened = read.code == 0;
    if (read.code == 0) {
        // The size from the lookup is 64-bit; the records are read in order,
        // so no position is ever computed from a record number.
        const auto size = static_cast<std::uint64_t>(host.facts.size);
        const std::uint64_t whole = size / recordSize;
        std::vector<std::uint8_t> buffer(recordSize);
        for (; read.whole < whole; ++read.whole) {
            file.readRecord(buffer);
            if ((read.code = takeIoStatus()) != 0)
                break;
            visit(buffer, read.whole);
        }
        if (read.code == 0)
            read.tail = size % recordSize;
        file.close();
        takeIoStatus();
    }
    if (earlier != 0)
        latchIoStatus(earlier);
    return read;
}

} // namespace mvx
