// The clean test board and plain readers of its files.
#include "test_boards.h"

#include "byte_fields.h"
#include "email_record.h"
#include "file_records.h"
#include "test_board.h"
#include "user_record.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

namespace mvx::test {

// Builds the board from a fixed plan, then rewrites the user number of each mail record in place.
// The ASSERT macros return from this function only, so after a failure the calling test carries on
// unless it checks for that itself.
void makeCleanBoard(const std::string& folder) {
    board::BoardPlan plan;
    plan.seed = 11;
    plan.users = 16;
    plan.deletedFraction = 0.25;
    plan.mails = 40;
    plan.sections = 3;
    plan.areasPerSection = 3;
    plan.filesPerArea = 4;
    plan.emailDir = "MAIL\\";
    plan.areaListDir = "DATA\\";
    ASSERT_TRUE(test::makeTestBoard(plan, folder));
    // The board maker also writes mail for deleted slots and for no user,
    // which a clean board does not have.
    const std::string prefix = folder + "/";
    // Slot 0 is never among these numbers, so no mail ends up addressed to it.
    const std::vector<std::size_t> kept = userFactsOf(readFile(prefix + "USERS")).kept();
    ASSERT_FALSE(kept.empty());
    Bytes mail = readFile(prefix + "MAIL/EMAIL");
    ASSERT_FALSE(mail.empty());
    // The users in use are dealt out in turn: with 12 of them, mail record 11 goes to the last and
    // record 12 starts again at kept[0].
    for (std::size_t r = 0; r < mail.size() / EmailRecord::kSize; ++r)
        writeInt16(mail, r * EmailRecord::kSize + EmailRecord::kUserNumberOffset,
                   static_cast<std::int16_t>(kept[r % kept.size()]));
    // The stream is a temporary, closed at the end of this statement, so a program started
    // afterwards reads the new bytes.
    std::ofstream(prefix + "MAIL/EMAIL", std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(mail.data()),
               static_cast<std::streamsize>(mail.size()));
}

RunPlan plainLocale(const std::vector<std::string>& changes) {
    RunPlan plan;
    // LC_ALL and LC_CTYPE outrank LANG, so they are listed here with it; the caller's changes come
    // last.
    plan.environment.insert(plan.environment.end(), {"LC_ALL", "LC_CTYPE", "LANG=C.UTF-8"});
    plan.environment.insert(plan.environment.end(), changes.begin(), changes.end());
    return plan;
}

Bytes readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // A failed open leaves nothing to iterate over, so a missing file and an empty one look alike
    // to the caller.
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<std::size_t> UserFacts::kept() const {
    std::vector<std::size_t> numbers;
    // Starts at 1 because userFactsOf never marks record 0 deleted, and it would otherwise count
    // as a user in use.
    for (std::size_t k = 1; k < deleted.size(); ++k)
        if (!deleted[k])
            numbers.push_back(k);
    return numbers;
}

UserFacts userFactsOf(const Bytes& users) {
    UserFacts facts;
    // The division drops a partial record at the end, so every span below covers a whole one.
    for (std::size_t k = 0; k < users.size() / UserRecord::kSize; ++k) {
        const std::span<const std::uint8_t> record(users.data() + k * UserRecord::kSize,
                                                   UserRecord::kSize);
        // A zero count byte, that is an empty handle, marks a deleted slot.
        facts.deleted.push_back(k > 0 && record[0] == 0);
        facts.handles.push_back(readCountedString(record, 0, UserRecord::kHandleCapacity));
    }
    return facts;
}

std::string areaNameIn(const Bytes& areaList, std::size_t k) {
    // k must lie between 1 and the number of whole records; nothing here checks it, and 0 would
    // wrap around.
    const std::span<const std::uint8_t> record(areaList.data() + (k - 1) * AreaDirRecord::kSize,
                                               AreaDirRecord::kSize);
    return readCountedString(record, 0, AreaDirRecord::kSize - 1);
}

std::size_t recordsIn(const Bytes& bytes, std::size_t recordSize) {
    return bytes.size() / recordSize;
}

} // namespace mvx::test
