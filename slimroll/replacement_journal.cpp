// Journal layout, validation, and the idempotent renames it stands for.
#include "replacement_journal.h"

#include "byte_fields.h"
#include "dos_error.h"
#include "dos_path.h"
#include "io_status.h"
#include "record_file.h"
#include "system_calls.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <unistd.h>

namespace mvx {
namespace {

// Layout: magic, 16-bit version, 16-bit count, then per replacement two
// paths each as a 16-bit length and its bytes, then a 32-bit FNV-1a checksum
// of everything before it. The file's size is exactly that.
constexpr std::array<std::uint8_t, 8> kMagic{'M', 'V', 'X', 'S', 'L', 'J', 'N', 'L'};
constexpr std::int16_t kVersion = 1;
// 12 bytes; with the 4 of the checksum, decodeJournal accepts nothing shorter than 16.
constexpr std::size_t kHeaderBytes = kMagic.size() + 2 + 2;
constexpr std::size_t kChecksumBytes = 4;
// The limit is enforced on reading alone: a list handed to writeJournal must hold 1 to 8
// replacements, or readJournal calls the result Invalid.
constexpr std::uint16_t kMostReplacements = 8;
// The journal is read as one record of this many bytes at most.
constexpr std::size_t kLargestJournal = 65535;

std::uint32_t checksumOf(std::span<const std::uint8_t> bytes) {
    std::uint32_t hash = 2166136261u;
    for (std::uint8_t byte : bytes) {
        hash ^= byte;
        hash *= 16777619u;
    }
    return hash;
}

// Low byte first: 300 (0x012C) is stored as 2C 01. Higher bits are dropped, so a path over 65535
// bytes would get a wrong length; writeJournal's size limit keeps such a journal off the disk.
void appendInt16(std::vector<std::uint8_t>& out, std::size_t value) {
    out.push_back(static_cast<std::uint8_t>(value & 0xFF));
    out.push_back(static_cast<std::uint8_t>((value >> 8) & 0xFF));
}

void appendPath(std::vector<std::uint8_t>& out, const std::string& path) {
    appendInt16(out, path.size());
    out.insert(out.end(), path.begin(), path.end());
}

// The cast undoes the sign: a stored 40000 that reads as -25536 becomes 40000 again.
std::uint16_t readUint16(std::span<const std::uint8_t> bytes, std::size_t offset) {
    return static_cast<std::uint16_t>(readInt16(bytes, offset));
}

// Reads one path and moves offset past it, so that the next call starts at the next field. On
// false, offset and path may already have changed; decodeJournal then gives up the whole list.
bool takePath(std::span<const std::uint8_t> body, std::size_t& offset, std::string& path) {
    if (offset + 2 > body.size())
        return false;
    const std::size_t length = readUint16(body, offset);
    offset += 2;
    // The body leaves out the checksum, so a length reaching into those last 4 bytes is refused as
    // well.
    if (length == 0 || offset + length > body.size())
        return false;
    path.assign(reinterpret_cast<const char*>(body.data() + offset), length);
    offset += length;
    // Only absolute paths were ever written; a zero byte would cut the name.
    return path.front() == '/' && path.find('\0') == std::string::npos;
}

std::string folderOf(const std::string& hostPath) {
    const std::size_t slash = hostPath.rfind('/');
    if (slash == std::string::npos)
        return ".";
    // For "/USERS" the part before the slash is empty, which would name no folder, so the root is
    // given instead.
    return slash == 0 ? "/" : hostPath.substr(0, slash);
}

// Puts a system error where stepSucceeded picks it up, so that failed host calls are reported the
// same way as failed RecordFile calls.
void latchErrno(int error) {
    latchIoStatus(sys::dosCodeOf(error));
}

// A rename that finds no temporary is one an earlier, interrupted run made
// already; only a temporary that is really gone counts as that, not a
// rename refused with "not found" while the file is still there.
bool alreadyReplaced(const Replacement& replacement, sys::HostError renameError) {
    // A rename also ends in "not found" when the target's folder is missing; looking up the
    // temporary tells the two cases apart.
    if (sys::kindOf(renameError) != sys::ErrorKind::NotFound)
        return false;
    sys::PathFacts facts;
    return sys::kindOf(sys::pathFacts(replacement.temporary.c_str(), facts)) ==
           sys::ErrorKind::NotFound;
}

} // namespace

// One replacement of "/b/U.TMP" by "/b/U" takes 12 + (2 + 8) + (2 + 4) + 4 = 32 bytes.
std::vector<std::uint8_t> encodeJournal(const std::vector<Replacement>& replacements) {
    std::vector<std::uint8_t> out(kMagic.begin(), kMagic.end());
    appendInt16(out, static_cast<std::size_t>(kVersion));
    appendInt16(out, replacements.size());
    for (const Replacement& replacement : replacements) {
        appendPath(out, replacement.temporary);
        appendPath(out, replacement.target);
    }
    // Taken before its own bytes are appended, as decodeJournal computes it over everything but
    // the last 4 bytes.
    const std::uint32_t checksum = checksumOf(out);
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<std::uint8_t>((checksum >> (8 * i)) & 0xFF));
    return out;
}

std::optional<std::vector<Replacement>> decodeJournal(std::span<const std::uint8_t> bytes) {
    // This check must come first: with fewer than 4 bytes the subtraction below would wrap, and
    // with fewer than 16 the header reads could leave the data.
    if (bytes.size() < kHeaderBytes + kChecksumBytes)
        return std::nullopt;
    const std::span<const std::uint8_t> body = bytes.first(bytes.size() - kChecksumBytes);
    if (static_cast<std::uint32_t>(readInt32(bytes, body.size())) != checksumOf(body))
        return std::nullopt;
    if (!std::equal(kMagic.begin(), kMagic.end(), body.begin()))
        return std::nullopt;
    if (readInt16(body, kMagic.size()) != kVersion)
        return std::nullopt;
    const std::uint16_t count = readUint16(body, kMagic.size() + 2);
    if (count == 0 || count > kMostReplacements)
        return std::nullopt;
    std::vector<Replacement> replacements(count);
    std::size_t offset = kHeaderBytes;
    for (Replacement& replacement : replacements)
        if (!takePath(body, offset, replacement.temporary) ||
            !takePath(body, offset, replacement.target))
            return std::nullopt;
    // Bytes left between the last path and the checksum mean that the count and the contents
    // disagree.
    if (offset != body.size())
        return std::nullopt;
    return replacements;
}

bool hostPathOf(const std::string& dosName, std::string& hostPath, StepFailure& failure) {
    const HostPath host = resolveDosPath(dosName, Lookup::ForCreate);
    if (host.code != 0) {
        latchIoStatus(host.code);
        // The code just latched is not zero, so stepSucceeded fills failure and answers false.
        return stepSucceeded(failure, "find", dosName);
    }
    if (!host.path.empty() && host.path.front() == '/') {
        hostPath = host.path;
        return true;
    }
    std::array<char, PATH_MAX> here{};
    if (::getcwd(here.data(), here.size()) == nullptr) {
        latchErrno(errno);
        return stepSucceeded(failure, "find", dosName);
    }
    // From /home/bbs, the relative path MAIL/EMAIL becomes /home/bbs/MAIL/EMAIL, which meets
    // takePath's demand for a leading slash.
    hostPath = std::string(here.data()) + "/" + host.path;
    return true;
}

JournalState readJournal(const std::string& dosName, std::vector<Replacement>& replacements,
                         StepFailure& failure) {
    RecordFile journal;
    journal.setName(dosName);
    journal.openExisting(static_cast<std::uint16_t>(kLargestJournal));
    const std::uint16_t openCode = takeIoStatus();
    // Only these two codes mean that there is no journal. Any other open error gives Unread, as
    // calling it Absent could hide a replacement still to be finished.
    if (openCode == dos::FileNotFound || openCode == dos::PathNotFound)
        return JournalState::Absent;
    if (openCode != 0) {
        failure = {"open", dosName, openCode};
        return JournalState::Unread;
    }
    const std::uint64_t size = journal.sizeInBytes();
    if (!stepSucceeded(failure, "read", dosName)) {
        journal.close();
        // Clears what close may have latched, so that it is not blamed on a later step; failure
        // already holds the first error.
        takeIoStatus();
        return JournalState::Unread;
    }
    // The read below asks for 65535 bytes and counts on coming up short, so 65534 is the largest
    // size accepted. writeJournal keeps the same limit.
    if (size >= kLargestJournal) {
        journal.close();
        takeIoStatus();
        return JournalState::Invalid;
    }
    std::vector<std::uint8_t> bytes(kLargestJournal);
    journal.readRecord(bytes);
    // The file is shorter than the record asked for, so the read is short.
    const std::uint16_t readCode = takeIoStatus();
    journal.close();
    const std::uint16_t closeCode = takeIoStatus();
    // A code of 0 means the whole record was filled although the size was smaller, so the file
    // grew in between. It is reported as a short read, since 0 would say that nothing failed.
    if (readCode != dos::ShortRead) {
        failure = {"read", dosName, readCode == 0 ? dos::ShortRead : readCode};
        return JournalState::Unread;
    }
    if (closeCode != 0) {
        failure = {"close", dosName, closeCode};
        return JournalState::Unread;
    }
    // Only the first size bytes are the journal; with the buffer's zero filler included, the
    // checksum would be looked for in the wrong place.
    auto decoded = decodeJournal(std::span<const std::uint8_t>(bytes).first(size));
    if (!decoded)
        return JournalState::Invalid;
    replacements = std::move(*decoded);
    return JournalState::Valid;
}

// What was written is not erased on failure, so after false a file may remain under dosName.
bool writeJournal(const std::string& dosName, const std::vector<Replacement>& replacements,
                  StepFailure& failure) {
    const std::vector<std::uint8_t> bytes = encodeJournal(replacements);
    // This limit also makes the cast to 16 bits below exact.
    if (bytes.size() >= kLargestJournal) {
        failure = {"write", dosName, dos::ShortWrite};
        return false;
    }
    RecordFile journal;
    journal.setName(dosName);
    journal.create(static_cast<std::uint16_t>(bytes.size()));
    if (!stepSucceeded(failure, "create", dosName))
        return false;
    journal.writeRecord(bytes);
    if (!stepSucceeded(failure, "write", dosName)) {
        journal.close();
        takeIoStatus();
        return false;
    }
    journal.syncToDisk();
    if (!stepSucceeded(failure, "flush", dosName)) {
        journal.close();
        takeIoStatus();
        return false;
    }
    journal.close();
    if (!stepSucceeded(failure, "close", dosName))
        return false;
    // Flushing the file does not cover its name in the folder; without this step a crash could
    // lose the journal after the caller was told it is there.
    syncFolderOf(dosName);
    return stepSucceeded(failure, "flush the folder of", dosName);
}

bool carryOutReplacements(const std::vector<Replacement>& replacements, StepFailure& failure) {
    std::vector<std::string> folders;
    for (const Replacement& replacement : replacements) {
        // rename() puts the new file in the old one's place in one step, so
        // the target name always stands for a whole file.
        const sys::HostError error =
            sys::rename(replacement.temporary.c_str(), replacement.target.c_str());
        if (error != 0 && !alreadyReplaced(replacement, error)) {
            latchErrno(error);
            return stepSucceeded(failure, "rename", replacement.temporary);
        }
        // Reached for a replacement made earlier too: the interrupted run may have stopped between
        // the rename and the flush, so the folder is flushed again.
        const std::string folder = folderOf(replacement.target);
        if (std::find(folders.begin(), folders.end(), folder) == folders.end())
            folders.push_back(folder);
    }
    for (const std::string& folder : folders) {
        syncHostFolder(folder);
        if (!stepSucceeded(failure, "flush the folder", folder))
            return false;
    }
    return true;
}

bool eraseLeftover(const std::string& dosName, StepFailure& failure) {
    RecordFile leftover;
    leftover.setName(dosName);
    leftover.erase();
    const std::uint16_t code = takeIoStatus();
    if (code == 0)
        return true;
    // "Not found" counts as gone only when a fresh lookup agrees: a system
    // that says so of a file still there must not leave it behind unnoticed.
    if (code == dos::FileNotFound || code == dos::PathNotFound) {
        const std::uint16_t lookup = resolveDosPath(dosName, Lookup::Existing).code;
        if (lookup == dos::FileNotFound || lookup == dos::PathNotFound)
            return true;
    }
    // Reports the code of the erase, not that of the lookup, which may have found the file without
    // any error.
    failure = {"erase", dosName, code};
    return false;
}

bool removeJournal(const std::string& dosName, StepFailure& failure) {
    if (!eraseLeftover(dosName, failure))
        return false;
    // Runs even when the journal was already gone, as an earlier erase may not have reached the
    // disk.
    syncFolderOf(dosName);
    return stepSucceeded(failure, "flush the folder of", dosName);
}

} // namespace mvx
