// boardcheck diff after real runs of the tools: the users dropped and renumbered, the mail
// renumbered and the costs changed, each worked out from the board before the run, in the lines
// and in the JSON document.
#include "json_reader.h"
#include "program_run.h"
#include "test_boards.h"

#include "byte_fields.h"
#include "email_record.h"
#include "file_records.h"
#include "user_record.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>

namespace mvx::test {
namespace {

namespace fs = std::filesystem;

// The text with each line's continuations (set in by 15 spaces) joined back to it; each line of
// it must fit 80 columns, and none may show a field's name in place of words.
std::string unwrapped(const std::string& text) {
    std::string joined;
    for (const std::string& line : linesOf(text)) {
        // Counts characters, not bytes: in UTF-8 every byte of the form 10xxxxxx continues a
        // character and adds nothing. "é" is the two bytes C3 A9 and counts as one column,
        // provided each character is one column wide.
        std::size_t columns = 0;
        for (const char c : line)
            columns += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1 : 0;
        EXPECT_LE(columns, 80u) << line;
        for (const char* field :
             {"areaListDir", "emailDir", "uploadFactor", "lastRead", "newscanSkip"})
            EXPECT_EQ(line.find(field), std::string::npos) << line;
        // The text built so far ends in a newline, which is turned into the space between the two
        // parts. A line starting with 15 spaces at the very top has nothing to join, and the test
        // for empty keeps back() from being called on an empty string.
        if (line.starts_with(std::string(15, ' ')) && !joined.empty()) {
            joined.back() = ' ';
            joined += line.substr(15) + '\n';
        } else {
            joined += line + '\n';
        }
    }
    return joined;
}

// A line the diff must hold, whole or as its beginning.
struct Expected {
    std::string text;
    // True asks for a newline right behind the text; false accepts a line that goes on after it.
    bool whole = true;
};

// Works out the diff's lines about users and mail from the board before SLIMROLL ran, so the
// expectation does not lean on the tool's output. The lines are in the joined form that unwrapped
// gives.
std::vector<Expected> expectedAfterPacking(const std::string& before) {
    const UserFacts users = userFactsOf(readFile(before + "/USERS"));
    const std::vector<std::size_t> kept = users.kept();
    // Maps an old user number to the new one. 0 stands for "no new number" and stays for record 0
    // and the dropped slots.
    std::vector<std::size_t> newOf(users.deleted.size(), 0);
    // The kept users are numbered from 1 without gaps, as record 0 is no user. If 1, 3 and 5 are
    // kept, newOf[3] becomes 2 and newOf[5] becomes 3.
    for (std::size_t i = 0; i < kept.size(); ++i)
        newOf[kept[i]] = i + 1;

    std::string dropped;
    std::size_t dropCount = 0;
    for (std::size_t k = 1; k < users.deleted.size(); ++k)
        if (users.deleted[k]) {
            // The first entry follows the colon after a space, the later ones after a comma: slots
            // 2 and 4 give " 2 (deleted slot), 4 (deleted slot)".
            dropped += (dropCount++ == 0 ? " " : ", ") + std::to_string(k) + " (deleted slot)";
        }
    std::string renumbered;
    std::size_t renumberCount = 0;
    // Users in front of the first dropped slot keep their number and must not be listed. A moved
    // one reads as in " 3 -> 2", followed by its handle in quotes.
    for (const std::size_t k : kept)
        if (newOf[k] != k)
            renumbered += (renumberCount++ == 0 ? " " : ", ") + std::to_string(k) + " -> " +
                          std::to_string(newOf[k]) + " \"" + users.handles[k] + "\"";
    // The cap of twelve names per line is not what this board tests.
    EXPECT_LE(renumberCount, 12u);
    // Without a deleted slot on the board, packing would change no numbers and the test would
    // prove nothing.
    EXPECT_GT(dropCount, 0u);

    const Bytes mail = readFile(before + "/MAIL/EMAIL");
    std::size_t moved = 0;
    for (std::size_t r = 0; r < mail.size() / EmailRecord::kSize; ++r) {
        // A negative number becomes a very large one in this cast, so the single bound below
        // catches it as well.
        const auto number = static_cast<std::size_t>(
            readInt16(mail, r * EmailRecord::kSize + EmailRecord::kUserNumberOffset));
        // Guards the lookup in newOf, and reports a board that breaks the assumption behind the
        // two zeros in the expected mail line.
        if (number >= newOf.size()) {
            ADD_FAILURE() << "the clean board's mail is for users in use, not " << number;
            continue;
        }
        moved += newOf[number] != number ? 1 : 0;
    }
    // These lines are set in by 13 spaces, fewer than the 15 that mark a continuation, so
    // unwrapped leaves them as lines of their own.
    return {{"             users dropped " + std::to_string(dropCount) + ":" + dropped},
            {"             users renumbered " + std::to_string(renumberCount) + ":" + renumbered},
            {"             " + std::to_string(mail.size() / EmailRecord::kSize) +
             " mail records, " + std::to_string(moved) +
             " renumbered, 0 given to no user; left as they are: 0 naming no user"}};
}

// Goes through the lists as they were before TOLLSET and counts the records whose stored cost is
// not what the formula gives, which are the ones a run has to change.
std::vector<Expected> expectedAfterCosting(const std::string& before) {
    // The board's upload factor is the board maker's 10: a point per 10,000
    // bytes, halves up (the sizes are never negative).
    const auto cost = [](std::int32_t size) {
        // Adding half the divisor before a division that cuts off rounds halves up: 4999 bytes
        // give 19998 / 20000 = 0, 5000 give 20000 / 20000 = 1, and 15000 give 40000 / 20000 = 2.
        // The doubling is done in 64 bits because a large 32-bit size would overflow.
        return static_cast<std::int16_t>((2 * std::int64_t{size} + 10000) / 20000);
    };
    std::string byList;
    std::size_t changed = 0, files = 0;
    for (int section = 1; section <= 3; ++section)
        for (int area = 1; area <= 3; ++area) {
            // The area comes before the dot and the section behind it, so AREA2.1 is area 2 of
            // section 1. Three of each make the nine lists the report is later expected to count.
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
            // A list without a changed cost is left out of the line, though its files still count
            // in the total.
            if (inList != 0)
                byList += (byList.empty() ? " " : ", ") + name + " " + std::to_string(inList);
        }
    EXPECT_GT(changed, 0u);
    // Only the beginning of the first line is fixed here, as the diff goes on with the formula
    // itself.
    return {{"file lists   " + std::to_string(changed) + " of " + std::to_string(files) +
                 " costs changed; by the formula",
             false},
            {"             costs changed by list:" + byList}};
}

// The diff's document after packing: every user dropped and renumbered, the
// mail moved, and the promises kept, worked out from the board before the run.
void checkPackingDocument(const JsonValue& diff, const std::string& before) {
    const UserFacts users = userFactsOf(readFile(before + "/USERS"));
    std::vector<std::int64_t> dropped;
    std::map<std::int64_t, std::int64_t> renumbered;
    std::vector<std::size_t> newOf(users.deleted.size(), 0);
    // Collected in ascending order and later compared as a vector, so the document must list the
    // dropped users in that order too. The renumbered ones go into maps, where their order in the
    // document does not matter.
    for (std::size_t k = 1; k < users.deleted.size(); ++k)
        if (users.deleted[k])
            dropped.push_back(static_cast<std::int64_t>(k));
    const std::vector<std::size_t> kept = users.kept();
    for (std::size_t i = 0; i < kept.size(); ++i)
        if (kept[i] != i + 1)
            renumbered[static_cast<std::int64_t>(kept[i])] = static_cast<std::int64_t>(i + 1);
    std::vector<std::int64_t> droppedInDocument;
    std::map<std::int64_t, std::int64_t> renumberedInDocument;
    for (const JsonValue& change : diff["changes"].asArray()) {
        const std::string& type = change["type"].asText();
        // Changes of other types are passed over here; the mail is judged by the document's own
        // checks below.
        if (type == "user-dropped") {
            droppedInDocument.push_back(change["user"].asInt());
            EXPECT_TRUE(change["deletedSlot"].asBool());
        } else if (type == "user-renumbered") {
            renumberedInDocument[change["from"].asInt()] = change["to"].asInt();
            // The handle is looked up under the old number, because users describes the board
            // before the run.
            EXPECT_EQ(change["handle"].asText(),
                      users.handles[static_cast<std::size_t>(change["from"].asInt())]);
        }
    }
    EXPECT_EQ(droppedInDocument, dropped);
    EXPECT_EQ(renumberedInDocument, renumbered);
    EXPECT_EQ(diff["summary"]["usersDropped"].asInt(), static_cast<std::int64_t>(dropped.size()));
    EXPECT_TRUE(diff["checks"]["usersArePackedInOrder"].asBool());
    EXPECT_TRUE(diff["checks"]["mailFollowsTheUsers"].asBool());
    // Packing moves records, so the promise about USERS being changed only in its read marks does
    // not apply. The document must say null then, neither true nor false.
    EXPECT_TRUE(diff["checks"]["usersKeepEveryByteButTheReadMarks"].isNull());
}

// After costing: every cost change, each the formula's cost of its file's size.
void checkCostingDocument(const JsonValue& diff, const std::string& before) {
    // Counted here so that the loop cannot pass by finding nothing, and so that the summary can be
    // held against the number of changes listed.
    std::size_t changes = 0;
    for (const JsonValue& change : diff["changes"].asArray()) {
        if (change["type"].asText() != "cost")
            continue;
        ++changes;
        const Bytes list = readFile(before + "/" + change["list"].asText());
        // Record numbers in the document start at 0, so the number times the record size is the
        // offset in the list.
        const std::size_t at =
            static_cast<std::size_t>(change["record"].asInt()) * FileRecord::kSize;
        // Stops before the reads below could go past the end of the list. In a helper like this,
        // ASSERT leaves only the function, and the test that called it goes on.
        ASSERT_LE(at + FileRecord::kSize, list.size());
        EXPECT_EQ(change["before"].asInt(), readInt16(list, at + FileRecord::kCostOffset));
        EXPECT_EQ(change["size"].asInt(), readInt32(list, at + FileRecord::kSizeOffset));
        // The same rounding as in expectedAfterCosting, applied to the size the document gives,
        // which the line above has matched with the list.
        EXPECT_EQ(change["after"].asInt(), (2 * change["size"].asInt() + 10000) / 20000);
    }
    EXPECT_GT(changes, 0u);
    EXPECT_EQ(diff["summary"]["costsChanged"].asInt(), static_cast<std::int64_t>(changes));
    EXPECT_TRUE(diff["checks"]["fileRecordsKeepEveryByteButTheCost"].asBool());
}

// One tool with the input it is run on and its two checkers, one for the text and one for the JSON
// document. Both checkers are given the path of the untouched board.
struct ToolRun {
    const char* name;
    const char* program;
    const char* answer;
    std::function<std::vector<Expected>(const std::string&)> expected;
    std::function<void(const JsonValue&, const std::string&)> document;
};

// For each tool, makes a board, copies it, runs the tool in the copy alone, and then holds the
// text diff, make-board's diff, the JSON diff and the report of the original against facts read
// from the original.
TEST(BoardDiff, ShowsWhatARealRunChangedInTheBoardsTerms) {
    const ToolRun runs[] = {
        {"SLIMROLL", SLIMROLL_PROGRAM, "y", expectedAfterPacking, checkPackingDocument},
#ifdef TOLLSET_PROGRAM
        {"TOLLSET", TOLLSET_PROGRAM, "y\n", expectedAfterCosting, checkCostingDocument},
#endif
    };
    for (const ToolRun& tool : runs) {
        SCOPED_TRACE(tool.name);
        TempFolder scratch;
        scratch.makeFolder("before");
        makeCleanBoard(scratch.pathOf("before"));
        // The tool works on "after" only. "before" must stay as it was made, since the
        // expectations are computed from its files once the run is over.
        fs::copy(scratch.pathOf("before"), scratch.pathOf("after"), fs::copy_options::recursive);
        const ProgramRun ran =
            runProgram(scratch.pathOf("after"), {tool.program}, tool.answer, plainLocale());
        // A failed run ends the test here, as each comparison further down would only repeat that
        // failure in another form.
        ASSERT_EQ(ran.exitStatus, 0) << ran.out << ran.err;

        const ProgramRun diff = runProgram(
            scratch.path(), {BOARDCHECK_PROGRAM, "diff", "before", "after"}, plainLocale());
        EXPECT_EQ(diff.exitStatus, 0) << diff.out << diff.err;
        // The newline in front makes sure the verdict is a whole line, and ends_with that it is
        // the last one.
        EXPECT_TRUE(diff.out.ends_with("\nVerdict: AFTER is what a sound run makes of BEFORE\n"))
            << diff.out;
        const std::string text = unwrapped(diff.out);
        // The newline put before both strings ties a match to the start of a line, and the one put
        // before the text lets its very first line match too. For a whole line, the newline behind
        // it ties the end as well.
        for (const Expected& line : tool.expected(scratch.pathOf("before")))
            EXPECT_NE(("\n" + text).find("\n" + line.text + (line.whole ? "\n" : "")),
                      std::string::npos)
                << "missing: " << line.text << "\n"
                << text;
        const ProgramRun plainReport =
            runProgram(scratch.path(), {BOARDCHECK_PROGRAM, "report", "before"}, plainLocale());
        EXPECT_EQ(plainReport.exitStatus, 0) << plainReport.err;
        // Ties the board to the factor of 10 that the formula in expectedAfterCosting is built on;
        // another factor would fail here rather than as puzzling cost differences.
        EXPECT_NE(unwrapped(plainReport.out).find("; the upload factor 10\n"), std::string::npos)
            << plainReport.out;
        // make-board's diff is the same code.
        const ProgramRun maker = runProgram(
            scratch.path(), {MAKE_BOARD_PROGRAM, "diff", "before", "after"}, plainLocale());
        EXPECT_EQ(maker.out, diff.out);

        const ProgramRun json =
            runProgram(scratch.path(), {BOARDCHECK_PROGRAM, "diff", "--json", "before", "after"},
                       plainLocale());
        EXPECT_EQ(json.exitStatus, 0) << json.err;
        std::string problem;
        const auto document = parseJson(json.out, &problem);
        ASSERT_TRUE(document) << problem << json.out;
        EXPECT_EQ((*document)["mode"].asText(), "diff");
        EXPECT_EQ((*document)["status"].asInt(), 0);
        EXPECT_TRUE((*document)["soundRun"].asBool());
        // Runs the checker that belongs to this tool, now that the document is known to have
        // parsed.
        tool.document(*document, scratch.pathOf("before"));

        // The report of the board before: its users as the bytes have them, a
        // USERS and a USERINDX found, the file lists counted.
        const ProgramRun report = runProgram(
            scratch.path(), {BOARDCHECK_PROGRAM, "report", "-j", "before"}, plainLocale());
        const auto described = parseJson(report.out, &problem);
        ASSERT_TRUE(described) << problem << report.out;
        const UserFacts users = userFactsOf(readFile(scratch.pathOf("before/USERS")));
        const auto deleted = std::count(users.deleted.begin(), users.deleted.end(), true);
        // Record 0 is in the deleted list but is no user, hence one less.
        EXPECT_EQ((*described)["summary"]["users"].asInt(),
                  static_cast<std::int64_t>(users.deleted.size() - 1));
        EXPECT_EQ((*described)["summary"]["usersDeleted"].asInt(), deleted);
        EXPECT_EQ((*described)["summary"]["fileLists"].asInt(), 9);
        std::vector<std::string> types;
        for (const JsonValue& file : (*described)["files"].asArray())
            types.push_back(file["type"].asText());
        // The order counts, as vectors are compared. The area lists have an entry each, while the
        // nine file lists share the single entry at the end.
        EXPECT_EQ(types, (std::vector<std::string>{"config", "users", "userindex", "email",
                                                   "arealist", "arealist", "arealist", "arealist",
                                                   "arealist", "filelists"}));
    }
}

// Replaces the file's whole contents. Truncating matters for the case that writes USERS back one
// record shorter, and binary mode keeps the bytes from being translated.
void writeBytes(const std::string& path, const Bytes& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
}

// A copy made by a tool's run, then changed as no sound run changes a board: the diff ends 1,
// its last line and its document saying why; sound copies end 0, and trouble 2, as diff(1).
TEST(BoardDiff, EndsOneWhenTheCopyIsNotWhatASoundRunMakes) {
    struct Case {
        const char* name;
        // Left empty, the copy is changed by the tamper step alone.
        std::vector<const char*> programs; // the runs that make the copy, in turn
        std::function<void(const std::string& after)> tamper;
        std::string why; // empty: the copy is sound
    };
    const auto none = [](const std::string&) {};
    const Case cases[] = {
        {"an untouched copy", {}, none, ""},
        {"after SLIMROLL", {SLIMROLL_PROGRAM}, none, ""},
        {"after ZEROMARK", {ZEROMARK_PROGRAM}, none, ""},
        {"after SLIMROLL, then ZEROMARK", {SLIMROLL_PROGRAM, ZEROMARK_PROGRAM}, none, ""},
        {"after SLIMROLL, one mail record given to another user",
         {SLIMROLL_PROGRAM},
         [](const std::string& after) {
             Bytes mail = readFile(after + "/MAIL/EMAIL");
             const std::size_t at = EmailRecord::kUserNumberOffset;
             // Only the first mail record is touched, so the reason expected below speaks of 1
             // record. The sum is an int and has to be cast back to the 16-bit field.
             writeInt16(mail, at, static_cast<std::int16_t>(readInt16(mail, at) + 1));
             writeBytes(after + "/MAIL/EMAIL", mail);
         },
         "the mail does not follow its users (1 record)"},
        {"after SLIMROLL, the last user lost",
         {SLIMROLL_PROGRAM},
         [](const std::string& after) {
             Bytes users = readFile(after + "/USERS");
             // SLIMROLL has already removed the deleted slots, so the last record is a user in
             // use. Cutting off exactly one record keeps the file a whole number of them, and the
             // loss of the user is what the diff has to notice.
             users.resize(users.size() - UserRecord::kSize);
             writeBytes(after + "/USERS", users);
         },
         "1 user in use is lost"},
        {"a handle changed in place",
         {},
         [](const std::string& after) {
             Bytes users = readFile(after + "/USERS");
             // Adding kSize skips record 0, and the 1 skips the length byte of the handle.
             // Flipping bit 0x20 is sure to change the byte, and turns an ASCII letter into its
             // other case ('A', 41 hex, becomes 'a', 61 hex), while the length stays as it was.
             users[UserRecord::kSize + UserRecord::kHandleOffset + 1] ^= 0x20;
             writeBytes(after + "/USERS", users);
         },
         "USERS changed outside its read marks"},
        {"a file's name changed in a file list",
         {},
         [](const std::string& after) {
             Bytes list = readFile(after + "/AREA1.1");
             // Flips one bit inside the first record and outside its cost, the one field TOLLSET
             // may change.
             list[1] ^= 0x20;
             writeBytes(after + "/AREA1.1", list);
         },
         "1 file-list record changed outside the cost"},
        {"EMAIL removed",
         {},
         [](const std::string& after) { fs::remove(after + "/MAIL/EMAIL"); },
         "EMAIL is gone"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder scratch;
        scratch.makeFolder("before");
        makeCleanBoard(scratch.pathOf("before"));
        fs::copy(scratch.pathOf("before"), scratch.pathOf("after"), fs::copy_options::recursive);
        // The programs run one after the other in the same copy, so a later one starts from what
        // the earlier one left. They get --yes in place of a typed answer.
        for (const char* program : c.programs) {
            const ProgramRun ran =
                runProgram(scratch.pathOf("after"), {program, "--yes"}, plainLocale());
            ASSERT_EQ(ran.exitStatus, 0) << ran.out << ran.err;
        }
        // Done after the runs, so that the tools see an unharmed board and the damage is still
        // there for the diff.
        c.tamper(scratch.pathOf("after"));
        const ProgramRun diff = runProgram(
            scratch.path(), {BOARDCHECK_PROGRAM, "diff", "before", "after"}, plainLocale());
        const ProgramRun json = runProgram(
            scratch.path(), {BOARDCHECK_PROGRAM, "diff", "-j", "before", "after"}, plainLocale());
        const std::vector<std::string> lines = linesOf(unwrapped(diff.out));
        // lines.back() is used below and needs at least one line, so an empty output must end the
        // test here.
        ASSERT_FALSE(lines.empty()) << diff.err;
        const auto document = parseJson(json.out);
        ASSERT_TRUE(document) << json.out;
        if (c.why.empty()) {
            EXPECT_EQ(diff.exitStatus, 0) << diff.out;
            EXPECT_EQ(lines.back(), "Verdict: AFTER is what a sound run makes of BEFORE");
        } else {
            EXPECT_EQ(diff.exitStatus, 1) << diff.out;
            EXPECT_TRUE(lines.back().starts_with("Verdict: AFTER is NOT what a sound run makes of "
                                                 "BEFORE: "))
                << lines.back();
            // Looked for anywhere in the last line, so the verdict may have more words around the
            // reason.
            EXPECT_NE(lines.back().find(c.why), std::string::npos) << lines.back();
        }
        // The two forms of the diff must agree: the exit status of the JSON run, the status inside
        // its document and soundRun have to tell the same verdict as the text.
        EXPECT_EQ(json.exitStatus, diff.exitStatus);
        EXPECT_EQ((*document)["status"].asInt(), diff.exitStatus);
        EXPECT_EQ((*document)["soundRun"].asBool(), c.why.empty());
    }
    // Trouble is no verdict: a copy that is not there.
    TempFolder scratch;
    // Only "before" is made in this folder, so the name "gone" leads nowhere.
    scratch.makeFolder("before");
    makeCleanBoard(scratch.pathOf("before"));
    const ProgramRun missing =
        runProgram(scratch.path(), {BOARDCHECK_PROGRAM, "diff", "before", "gone"}, plainLocale());
    EXPECT_EQ(missing.exitStatus, 2);
    // Nothing may reach standard output, or a script could take part of a report for a verdict.
    EXPECT_EQ(missing.out, "");
}

} // namespace
} // namespace mvx::test
