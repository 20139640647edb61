// boardcheck diff after real runs of the tools: the users dropped and renumbered, the mail
// renumbered and the costs changed, each worked out from the board before the run.
#include "program_run.h"
#include "test_boards.h"

#include "byte_fields.h"
#include "email_record.h"
#include "file_records.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

namespace mvx::test {
namespace {

namespace fs = std::filesystem;

// A line the diff must hold, whole or as its beginning.
struct Expected {
    std::string text;
    bool whole = true;
};

std::vector<Expected> expectedAfterPacking(const std::string& before) {
    const UserFacts users = userFactsOf(readFile(before + "/USERS"));
    const std::vector<std::size_t> kept = users.kept();
    std::vector<std::size_t> newOf(users.deleted.size(), 0);
    for (std::size_t i = 0; i < kept.size(); ++i)
        newOf[kept[i]] = i + 1;

    std::string dropped;
    std::size_t dropCount = 0;
    for (std::size_t k = 1; k < users.deleted.size(); ++k)
        if (users.deleted[k]) {
            dropped += (dropCount++ == 0 ? " " : ", ") + std::to_string(k) + " (deleted slot)";
        }
    std::string renumbered;
    std::size_t renumberCount = 0;
    for (const std::size_t k : kept)
        if (newOf[k] != k)
            renumbered += (renumberCount++ == 0 ? " " : ", ") + std::to_string(k) + " -> " +
                          std::to_string(newOf[k]) + " \"" + users.handles[k] + "\"";
    // The cap of twelve names per line is not what this board tests.
    EXPECT_LE(renumberCount, 12u);
    EXPECT_GT(dropCount, 0u);

    const Bytes mail = readFile(before + "/MAIL/EMAIL");
    std::size_t moved = 0;
    for (std::size_t r = 0; r < mail.size() / EmailRecord::kSize; ++r) {
        const auto number = static_cast<std::size_t>(
            readInt16(mail, r * EmailRecord::kSize + EmailRecord::kUserNumberOffset));
        if (number >= newOf.size()) {
            ADD_FAILURE() << "the clean board's mail is for users in use, not " << number;
            continue;
        }
        moved += newOf[number] != number ? 1 : 0;
    }
    return {{"             users dropped " + std::to_string(dropCount) + ":" + dropped},
            {"             users renumbered " + std::to_string(renumberCount) + ":" + renumbered},
            {"             mail renumbered " + std::to_string(moved) +
             " records; 0 of dropped users given to no user; 0 addressed to no user"}};
}

std::vector<Expected> expectedAfterCosting(const std::string& before) {
    // The board's upload factor is the board maker's 10: a point per 10,000
    // bytes, halves up (the sizes are never negative).
    const auto cost = [](std::int32_t size) {
        return static_cast<std::int16_t>((2 * std::int64_t{size} + 10000) / 20000);
    };
    std::string byList;
    std::size_t changed = 0, files = 0;
    for (int section = 1; section <= 3; ++section)
        for (int area = 1; area <= 3; ++area) {
            const std::string name = "AREA" + std::to_string(area) + "." + std::to_string(section);
            const Bytes list = readFile(before + "/" + name);
            std::size_t inList = 0;
            for (std::size_t i = 0; i < list.size() / FileRecord::kSize; ++i) {
                const std::size_t at = i * FileRecord::kSize;
                inList += readInt16(list, at + FileRecord::kCostOffset) !=
                                  cost(readInt32(list, at + FileRecord::kSizeOffset))
                              ? 1
                              : 0;
                ++files;
            }
            changed += inList;
            if (inList != 0)
                byList += (byList.empty() ? " " : ", ") + name + " " + std::to_string(inList);
        }
    EXPECT_GT(changed, 0u);
    return {{"file lists   " + std::to_string(changed) + " of " + std::to_string(files) +
                 " costs changed; by the formula",
             false},
            {"             costs changed by list:" + byList}};
}

struct ToolRun {
    const char* name;
    const char* program;
    const char* answer;
    std::function<std::vector<Expected>(const std::string&)> expected;
};

TEST(BoardDiff, ShowsWhatARealRunChangedInTheBoardsTerms) {
    const ToolRun runs[] = {
        {"SLIMROLL", SLIMROLL_PROGRAM, "y", expectedAfterPacking},
#ifdef TOLLSET_PROGRAM
        {"TOLLSET", TOLLSET_PROGRAM, "y\n", expectedAfterCosting},
#endif
    };
    for (const ToolRun& tool : runs) {
        SCOPED_TRACE(tool.name);
        TempFolder scratch;
        scratch.makeFolder("before");
        makeCleanBoard(scratch.pathOf("before"));
        fs::copy(scratch.pathOf("before"), scratch.pathOf("after"), fs::copy_options::recursive);
        const ProgramRun ran = runProgram({tool.program}, scratch.pathOf("after"), tool.answer);
        ASSERT_EQ(ran.status, 0) << ran.out << ran.err;

        const ProgramRun diff =
            runProgram({BOARDCHECK_PROGRAM, "diff", "before", "after"}, scratch.path());
        EXPECT_EQ(diff.status, 0) << diff.err;
        for (const Expected& line : tool.expected(scratch.pathOf("before")))
            EXPECT_NE(("\n" + diff.out).find("\n" + line.text + (line.whole ? "\n" : "")),
                      std::string::npos)
                << "missing: " << line.text << "\n"
                << diff.out;
        // make-board's diff is the same code.
        const ProgramRun maker =
            runProgram({MAKE_BOARD_PROGRAM, "diff", "before", "after"}, scratch.path());
        EXPECT_EQ(maker.out, diff.out);
    }
}

} // namespace
} // namespace mvx::test
