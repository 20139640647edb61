// Journal layout and validation, and writing, reading and removing the journal file.
#include "replacement_journal.h"

#include "byte_fields.h"
#include "dos_error.h"
#include "file_entries.h"
#include "fnv_hash.h"
#include "io_status.h"
#include "record_file.h"

#include <algorithm>
#include <array>

namespace mvx {
namespace {

// Layout: magic, 16-bit version, the e-mail folder text as a 16-bit length
// and its bytes, a 16-bit count, then per file its kind (1 byte) and two
// fingerprints (exists 1 byte, size 8, hash 8), then a 32-bit FNV-1a checksum
// of everything before it. The file's size is exactly that.
constexpr std::array<std::uint8_t, 8> kMagic{'M', 'V', 'X', 'S', 'L', 'J', 'N', 'L'};
// Version 3 keeps the old files as backups while the packed copies are put in
// place; a version 2 journal (written before backups were kept) is settled by
// the same steps, its backups simply never there. Version 4 holds hashes of
// four lanes where the older ones hold hashes of one.
constexpr std::uint16_t kVersion = 4;
constexpr std::uint16_t kOldestVersion = 2;
constexpr std::size_t kChecksumBytes = 4;
constexpr std::size_t kFingerprintBytes = 1 + 8 + 8;
constexpr std::size_t kEntryBytes = 1 + 2 * kFingerprintBytes;
constexpr std::size_t kMostEntries = 3;
// The journal is read as one record of this many bytes at most.
constexpr std::size_t kLargestJournal = 65535;

void appendFingerprint(std::vector<std::uint8_t>& out, const Fingerprint& fingerprint) {
    out.push_back(fingerprint.exists ? 1 : 0);
    appendLittleEndian(out, fingerprint.exists ? fingerprint.size : 0, 8);
    appendLittleEndian(out, fingerprint.exists ? fingerprint.hash : 0, 8);
}

bool takeFingerprint(std::span<const std::uint8_t> body, std::size_t offset,
                     Fingerprint& fingerprint) {
    const std::uint8_t exists = body[offset];
    if (exists > 1)
        return false;
    fingerprint.exists = exists == 1;
    fingerprint.size = readLittleEndian(body, offset + 1, 8);
    fingerprint.hash = readLittleEndian(body, offset + 9, 8);
    return fingerprint.exists || (fingerprint.size == 0 && fingerprint.hash == 0);
}

// USERS and USERINDX are always replaced, EMAIL when there was mail, each
// once; a replacement always has a temporary.
bool entriesMakeSense(const std::vector<JournalEntry>& entries) {
    bool seen[4] = {};
    for (const JournalEntry& entry : entries) {
        const auto kind = static_cast<std::size_t>(entry.file);
        if (kind < 1 || kind > 3 || seen[kind] || !entry.temporary.exists)
            return false;
        seen[kind] = true;
    }
    return seen[1] && seen[2];
}

} // namespace

std::vector<std::uint8_t> encodeJournal(const Journal& journal) {
    std::vector<std::uint8_t> out(kMagic.begin(), kMagic.end());
    // A journal of one-lane fingerprints can only be told by the older number.
    appendLittleEndian(out, journal.scheme == FingerprintScheme::OneLane ? 3 : kVersion, 2);
    appendLittleEndian(out, journal.emailDir.size(), 2);
    out.insert(out.end(), journal.emailDir.begin(), journal.emailDir.end());
    appendLittleEndian(out, journal.entries.size(), 2);
    for (const JournalEntry& entry : journal.entries) {
        out.push_back(static_cast<std::uint8_t>(entry.file));
        appendFingerprint(out, entry.oldTarget);
        appendFingerprint(out, entry.temporary);
    }
    appendLittleEndian(out, fnv1a32(out), kChecksumBytes);
    return out;
}

JournalState decodeJournal(std::span<const std::uint8_t> bytes, Journal& journal) {
    if (bytes.size() < kMagic.size() + 2 + kChecksumBytes)
        return JournalState::Torn;
    const std::span<const std::uint8_t> body = bytes.first(bytes.size() - kChecksumBytes);
    if (readLittleEndian(bytes, body.size(), kChecksumBytes) != fnv1a32(body))
        return JournalState::Torn;
    // Whole from here on: what does not read as this version's journal is
    // someone else's, and is left for the operator.
    if (!std::equal(kMagic.begin(), kMagic.end(), body.begin()))
        return JournalState::Foreign;
    const std::uint64_t version = readLittleEndian(body, kMagic.size(), 2);
    if (version < kOldestVersion || version > kVersion)
        return JournalState::Foreign;
    std::size_t offset = kMagic.size() + 2;
    if (offset + 2 > body.size())
        return JournalState::Foreign;
    const std::size_t dirLength = readLittleEndian(body, offset, 2);
    offset += 2;
    if (offset + dirLength + 2 > body.size())
        return JournalState::Foreign;
    Journal decoded;
    decoded.scheme = version < 4 ? FingerprintScheme::OneLane : FingerprintScheme::FourLanes;
    decoded.emailDir.assign(reinterpret_cast<const char*>(body.data() + offset), dirLength);
    offset += dirLength;
    const std::size_t count = readLittleEndian(body, offset, 2);
    offset += 2;
    if (count > kMostEntries || offset + count * kEntryBytes != body.size())
        return JournalState::Foreign;
    decoded.entries.resize(count);
    for (JournalEntry& entry : decoded.entries) {
        entry.file = static_cast<BoardFile>(body[offset]);
        if (!takeFingerprint(body, offset + 1, entry.oldTarget) ||
            !takeFingerprint(body, offset + 1 + kFingerprintBytes, entry.temporary))
            return JournalState::Foreign;
        offset += kEntryBytes;
    }
    if (!entriesMakeSense(decoded.entries))
        return JournalState::Foreign;
    journal = std::move(decoded);
    return JournalState::Valid;
}

JournalState readJournal(const std::string& dosName, Journal& journal,
                         program::StepFailure& failure) {
    const EntryFacts facts = entryFactsOf(dosName);
    if (facts.code == dos::kPathNotFound || (facts.code == 0 && !facts.exists))
        return JournalState::Absent;
    if (facts.code != 0) {
        failure = {"find", dosName, facts.code};
        return JournalState::Unread;
    }
    // This program makes its journal as a new plain file; a link or anything
    // else of that name was put there by someone else.
    if (!facts.isPlainFile)
        return JournalState::Foreign;
    if (facts.size >= kLargestJournal)
        return JournalState::Foreign;
    RecordFile file;
    file.setWholeName(dosName);
    file.openReadOnly(static_cast<std::uint16_t>(kLargestJournal));
    if (!program::stepSucceeded(failure, "open", dosName))
        return JournalState::Unread;
    std::vector<std::uint8_t> bytes(kLargestJournal);
    file.readRecord(bytes);
    // The file is shorter than the record asked for, so the read is short.
    const std::uint16_t readCode = takeIoStatus();
    file.close();
    const std::uint16_t closeCode = takeIoStatus();
    if (readCode != dos::kShortRead) {
        failure = {"read", dosName, readCode == 0 ? dos::kShortRead : readCode};
        return JournalState::Unread;
    }
    if (closeCode != 0) {
        failure = {"close", dosName, closeCode};
        return JournalState::Unread;
    }
    const std::size_t size = static_cast<std::size_t>(facts.size);
    return decodeJournal(std::span<const std::uint8_t>(bytes).first(size), journal);
}

bool writeJournal(const std::string& dosName, const Journal& journal,
                  program::StepFailure& failure) {
    const std::vector<std::uint8_t> bytes = encodeJournal(journal);
    if (bytes.size() >= kLargestJournal) {
        failure = {"write", dosName, dos::kShortWrite};
        return false;
    }
    if (!eraseLeftover(dosName, failure))
        return false;
    RecordFile file;
    file.setWholeName(dosName);
    file.createNew(static_cast<std::uint16_t>(bytes.size()));
    if (!program::stepSucceeded(failure, "create", dosName))
        return false;
    file.writeRecord(bytes);
    if (!program::stepSucceeded(failure, "write", dosName)) {
        file.close();
        takeIoStatus();
        return false;
    }
    file.syncToDisk();
    if (!program::stepSucceeded(failure, "flush", dosName)) {
        file.close();
        takeIoStatus();
        return false;
    }
    file.close();
    if (!program::stepSucceeded(failure, "close", dosName))
        return false;
    syncFolderOf(dosName);
    return program::stepSucceeded(failure, "flush the folder of", dosName);
}

bool eraseLeftover(const std::string& dosName, program::StepFailure& failure) {
    const EntryFacts facts = entryFactsOf(dosName);
    // No folder, or no entry: nothing is left over.
    if (facts.code == dos::kPathNotFound || (facts.code == 0 && !facts.exists))
        return true;
    if (facts.code != 0) {
        failure = {"find", dosName, facts.code};
        return false;
    }
    if (facts.isFolder) {
        failure = {"erase", dosName, dos::kAccessDenied};
        return false;
    }
    removeEntry(dosName);
    if (!program::stepSucceeded(failure, "erase", dosName))
        return false;
    // Gone only when a fresh lookup agrees: a system that reports success, or
    // "not found", of an entry still there must not leave it unnoticed.
    const EntryFacts after = entryFactsOf(dosName);
    if (after.code == 0 && !after.exists)
        return true;
    failure = {"erase", dosName, after.code != 0 ? after.code : dos::kAccessDenied};
    return false;
}

bool removeJournal(const std::string& dosName, program::StepFailure& failure) {
    if (!eraseLeftover(dosName, failure))
        return false;
    syncFolderOf(dosName);
    return program::stepSucceeded(failure, "flush the folder of", dosName);
}

} // namespace mvx
