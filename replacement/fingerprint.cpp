// Reading a whole file for its fingerprint, in large pieces through the record layer.
#include "fingerprint.h"

#include "dos_error.h"
#include "file_entries.h"
#include "io_status.h"
#include "record_file.h"

#include <vector>

namespace mvx {
namespace {

// A multiple of the hash's 32-byte step, so full pieces leave nothing pending in the builder, and
// small enough for the 16-bit record size.
constexpr std::uint16_t kPiece = 32768;

} // namespace

bool fingerprintOf(const std::string& dosName, Fingerprint& fingerprint,
                   program::StepFailure& failure, FingerprintScheme scheme) {
    const EntryFacts facts = entryFactsOf(dosName);
    if (facts.code != 0) {
        failure = {"find", dosName, facts.code};
        return false;
    }
    // Absence is an answer, not a failure: it compares equal to a journal entry for a file that
    // did not exist.
    if (!facts.exists) {
        fingerprint = Fingerprint{};
        return true;
    }
    RecordFile file;
    file.setWholeName(dosName);
    file.openReadOnly(kPiece);
    if (!program::stepSucceeded(failure, "open", dosName))
        return false;
    const std::uint64_t size = file.sizeInBytes();
    if (!program::stepSucceeded(failure, "measure", dosName)) {
        file.close();
        // Drops the code the close may have latched, so that the next step is not blamed for it;
        // failure already holds the first cause.
        takeIoStatus();
        return false;
    }
    FingerprintBuilder builder(scheme);
    std::vector<std::uint8_t> piece(kPiece);
    for (std::uint64_t done = 0; done < size; done += kPiece) {
        // A file of 70000 bytes takes two full pieces and then 4464 bytes; only those reach the
        // hash, not what lies behind them in the buffer.
        const std::uint64_t wanted = std::min<std::uint64_t>(kPiece, size - done);
        file.readRecord(piece);
        const std::uint16_t code = takeIoStatus();
        // Only the last piece may come short, and exactly by what the size says.
        if (code != 0 && !(code == dos::kShortRead && wanted < kPiece)) {
            file.close();
            takeIoStatus();
            failure = {"read", dosName, code};
            return false;
        }
        builder.add(std::span<const std::uint8_t>(piece).first(static_cast<std::size_t>(wanted)));
    }
    file.close();
    if (!program::stepSucceeded(failure, "close", dosName))
        return false;
    fingerprint = builder.fingerprint();
    return true;
}

} // namespace mvx
