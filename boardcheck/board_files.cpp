// Read-only record reading through the record layer, and the texts findings show.
#include "board_files.h"

#include "cp437.h"
#include "dos_error.h"
#include "io_status.h"
#include "mail_check.h"
#include "record_file.h"

#include <filesystem>
#include <vector>

namespace mvx::boardcheck {

ToolOpen toolOpenOf(const std::string& dosName) {
    ToolOpen open;
    const HostPath host = resolveDosPath(dosName, Lookup::Existing);
    open.hostPath = host.path;
    if (host.code != 0) {
        open.code = host.code;
        return open;
    }
    open.exists = true;
    open.folder = host.facts.isFolder;
    open.markedReadOnly = !open.folder && markedReadOnlyOrFolder(host);
    open.size = static_cast<std::uint64_t>(host.facts.size);
    if (markedReadOnlyOrFolder(host))
        open.code = dos::AccessDenied;
    return open;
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

std::string describeFailure(std::uint16_t code) {
    return std::string(dos::describeCode(code)) + " (DOS error " + std::to_string(code) + ")";
}

std::string quotedBoardText(const std::string& cp437Text) {
    return "\"" + cp437::toUtf8(cp437Text) + "\"";
}

std::string absoluteHostPath(const std::string& hostPath) {
    std::error_code error;
    const std::filesystem::path path = std::filesystem::weakly_canonical(hostPath, error);
    return error ? hostPath : path.string();
}

std::string shownName(const std::string& dosName) {
    return shownText(dosName);
}

} // namespace mvx::boardcheck
