// The journal's bytes: each version older programs wrote read as it was written, this
// version's written by the documented layout, and what is not a whole journal of a known
// version told apart from one that is.
#include "replacement_journal.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace mvx {
namespace {

using Bytes = std::vector<std::uint8_t>;

// A journal's bytes laid out by hand from the documented layout, for the versions older
// programs wrote: magic, version, e-mail folder text, entries, FNV-1a checksum.
Bytes journalOfVersion(std::uint16_t version, const Journal& journal) {
    Bytes out{'M', 'V', 'X', 'S', 'L', 'J', 'N', 'L'};
    const auto put = [&out](std::uint64_t value, int bytes) {
        for (int i = 0; i < bytes; ++i)
            out.push_back(static_cast<std::uint8_t>((value >> (8 * i)) & 0xFF));
    };
    const auto putPrint = [&put](const Fingerprint& print) {
        put(print.exists ? 1 : 0, 1);
        put(print.exists ? print.size : 0, 8);
        put(print.exists ? print.hash : 0, 8);
    };
    put(version, 2);
    put(journal.emailDir.size(), 2);
    out.insert(out.end(), journal.emailDir.begin(), journal.emailDir.end());
    put(journal.entries.size(), 2);
    for (const JournalEntry& entry : journal.entries) {
        put(static_cast<std::uint8_t>(entry.file), 1);
        putPrint(entry.oldTarget);
        putPrint(entry.temporary);
    }
    std::uint32_t sum = 2166136261u;
    for (std::uint8_t byte : out)
        sum = (sum ^ byte) * 16777619u;
    put(sum, 4);
    return out;
}

// A pack of a board with mail; the old USERINDX was missing, so its fingerprint is none.
Journal packJournal(FingerprintScheme scheme) {
    Journal journal;
    journal.emailDir = "C:\\MV\\MAIL\\";
    journal.scheme = scheme;
    journal.entries = {
        {BoardFile::Users, {true, 6 * 2273, 0x0123456789ABCDEFu}, {true, 5 * 2273, 0xFEDCBA98u}},
        {BoardFile::UserIndex, {}, {true, 5 * 36, 0x1122334455667788u}},
        {BoardFile::Email, {true, 7 * 84 + 5, 0x8000000000000001u}, {true, 7 * 84 + 5, 42}},
    };
    return journal;
}

void expectSameJournal(const Journal& read, const Journal& written) {
    EXPECT_EQ(read.emailDir, written.emailDir);
    EXPECT_EQ(read.scheme, written.scheme);
    ASSERT_EQ(read.entries.size(), written.entries.size());
    for (std::size_t i = 0; i < read.entries.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(read.entries[i].file, written.entries[i].file);
        EXPECT_EQ(read.entries[i].oldTarget, written.entries[i].oldTarget);
        EXPECT_EQ(read.entries[i].temporary, written.entries[i].temporary);
    }
}

// Versions 2 and 3 (written by older programs) hold one-lane fingerprints; version 2 came
// before the backups, which its settling then never finds. This version writes 4, or 3 for
// a journal of one-lane fingerprints, whose scheme only the older number can tell.
TEST(ReplacementJournal, EveryVersionWrittenIsReadAsItWasWritten) {
    struct Case {
        std::uint16_t version;
        FingerprintScheme scheme;
        bool writtenNow; // the layout this version's encoding gives
    };
    const Case cases[] = {
        {2, FingerprintScheme::OneLane, false},
        {3, FingerprintScheme::OneLane, true},
        {4, FingerprintScheme::FourLanes, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        const Journal written = packJournal(c.scheme);
        const Bytes bytes = journalOfVersion(c.version, written);
        if (c.writtenNow) {
            EXPECT_EQ(encodeJournal(written), bytes);
        }
        Journal read;
        ASSERT_EQ(decodeJournal(bytes, read), JournalState::Valid);
        expectSameJournal(read, written);
    }
}

// A whole journal of a version no program wrote is someone else's: foreign, never torn,
// so that it is left for the operator rather than cleared away.
TEST(ReplacementJournal, AVersionNoProgramWroteIsForeign) {
    for (const int version : {0, 1, 5, 0xFFFF}) {
        SCOPED_TRACE(version);
        Journal read;
        EXPECT_EQ(decodeJournal(journalOfVersion(static_cast<std::uint16_t>(version),
                                                 packJournal(FingerprintScheme::FourLanes)),
                                read),
                  JournalState::Foreign);
    }
}

// What never became whole marks a run that did not reach its commit point.
TEST(ReplacementJournal, AJournalThatIsNotWholeIsTorn) {
    const Bytes whole = encodeJournal(packJournal(FingerprintScheme::FourLanes));
    Bytes flipped = whole;
    flipped[20] ^= 0x01;
    Bytes longer = whole;
    longer.push_back(0);
    struct Case {
        const char* name;
        Bytes journal;
    };
    const Case cases[] = {
        {"empty", {}},
        {"torn in the middle", Bytes(whole.begin(), whole.begin() + 40)},
        {"last byte missing", Bytes(whole.begin(), whole.end() - 1)},
        {"one bit changed", flipped},
        {"a byte more", longer},
        {"zeros", Bytes(whole.size(), 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Journal read;
        EXPECT_EQ(decodeJournal(c.journal, read), JournalState::Torn);
    }
}

} // namespace
} // namespace mvx
