// The areas boardcheck says TOLLSET would re-cost are exactly those the real TOLLSET then changes,
// on boards whose failures make it skip areas and sections without a word.
#include "program_run.h"
#include "test_boards.h"

#include "byte_fields.h"
#include "config_record.h"
#include "file_records.h"

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <sstream>

namespace mvx::test {
namespace {

#ifdef TOLLSET_PROGRAM

namespace fs = std::filesystem;

// The file lists in the board's folder, any case: AREA<k>.<n>.
std::vector<std::string> fileLists(const TempFolder& board) {
    // Only the board's top folder is walked. An AREADIR.2 lying there would pass the name test
    // below as well, but the area lists are in DATA.
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(board.path())) {
        const std::string name = entry.path().filename().string();
        // The shortest name that fits is seven characters, as in AREA1.2, and the dot must be last
        // but one, so only single-digit sections are found.
        if (name.size() > 6 && name.starts_with("AREA") && name[name.size() - 2] == '.')
            names.push_back(name);
    }
    return names;
}

// No size the board maker writes costs -1, so every list TOLLSET walks changes.
void markEveryList(const TempFolder& board) {
    for (const std::string& name : fileLists(board)) {
        Bytes list = board.read(name);
        // A list too short for one record has no cost field to mark and stays as it is.
        if (list.size() >= FileRecord::kSize) {
            // Only record 0 is marked, which is the record predictedWalks looks for in
            // boardcheck's notes.
            writeInt16(list, FileRecord::kCostOffset, -1);
            board.write(name, list);
        }
    }
}

// Lengthens a file by count filler bytes. A count smaller than the file's record size leaves a
// partial record at its end.
void append(const TempFolder& board, const std::string& name, std::size_t count) {
    Bytes bytes = board.read(name);
    bytes.resize(bytes.size() + count, 0x33);
    board.write(name, bytes);
}

// The lists whose first record boardcheck says TOLLSET would re-cost: its
// cost notes are given only for the lists TOLLSET walks.
std::set<std::string> predictedWalks(const std::string& output) {
    std::set<std::string> lists;
    std::istringstream in(output);
    for (std::string line; std::getline(in, line);) {
        // The 0 is the record number, so notes about later records are passed over and each list
        // is judged by its marked record alone.
        const std::string marker = " 0: cost -1, TOLLSET would set ";
        const std::size_t at = line.find(marker);
        // The name lies between "note " (five characters) and the marker: in "note AREA1.2 0: cost
        // -1, ..." the marker is at 12, so seven characters from position 5 give AREA1.2.
        if (line.starts_with("note ") && at != std::string::npos)
            lists.insert(line.substr(5, at - 5));
    }
    return lists;
}

std::string upperCased(std::string name) {
    // The cast to unsigned char is needed because toupper is undefined for negative values other
    // than EOF.
    for (char& c : name)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return name;
}

// Each case damages a fresh board, marks its lists, asks boardcheck for its prediction and then
// lets TOLLSET loose on the same files. The two sets of names must match both ways: a list wrongly
// predicted fails the case just as one missed does.
TEST(TollsetSkips, PredictedWalksAreTheListsTheRealRunChanges) {
    const struct {
        const char* name;
        std::function<void(const TempFolder&)> plant;
    } cases[] = {
        {"nothing planted", [](const TempFolder&) {}},
        {"a partial record inside a section", [](const TempFolder& b) { append(b, "AREA1.2", 9); }},
        {"a partial record in a section's last list",
         [](const TempFolder& b) { append(b, "AREA3.1", 9); }},
        {"a partial record, then a missing list",
         [](const TempFolder& b) {
             // The digit before the dot is the area and the one after it the section, so the
             // missing AREA2.1 directly follows the damaged AREA1.1 in section 1.
             append(b, "AREA1.1", 9);
             fs::remove(b.pathOf("AREA2.1"));
         }},
        {"a partial record, then a read-only list",
         [](const TempFolder& b) {
             append(b, "AREA1.3", 9);
             b.makeReadOnly("AREA2.3");
         }},
        {"partial records in two lists in a row",
         [](const TempFolder& b) {
             append(b, "AREA2.1", 9);
             append(b, "AREA3.1", 9);
         }},
        {"a partial record in an area list, with a list for the area it would name",
         [](const TempFolder& b) {
             // The plan has three areas in a section, so the partial record stands where a fourth
             // would. AREA4.2 gives that area a real list, which would show a change if TOLLSET
             // walked it.
             append(b, "DATA/AREADIR.2", 40);
             b.write("AREA4.2", b.read("AREA1.2"));
         }},
        {"a short CONFIG.BBS",
         [](const TempFolder& b) {
             Bytes config = b.read("CONFIG.BBS");
             config.resize(5500);
             b.write("CONFIG.BBS", config);
         }},
        {"a short CONFIG.BBS and no first area list",
         [](const TempFolder& b) {
             Bytes config = b.read("CONFIG.BBS");
             config.resize(5500);
             b.write("CONFIG.BBS", config);
             fs::remove(b.pathOf("DATA/AREADIR.1"));
         }},
        {"an area list marked read-only",
         [](const TempFolder& b) { b.makeReadOnly("DATA/AREADIR.2"); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder board;
        makeCleanBoard(board.path());
        c.plant(board);
        // Marking comes after planting so that lists the plant adds, such as AREA4.2, carry the -1
        // too.
        markEveryList(board);
        // The snapshot is taken once the marks are in, so the marks themselves don't count as
        // changes, and a list the plant removed is not looked for later.
        std::map<std::string, Bytes> before;
        for (const std::string& name : fileLists(board))
            before[name] = board.read(name);

        // boardcheck has to run first: TOLLSET's run replaces the -1 costs that its notes are
        // recognised by.
        const ProgramRun check =
            runProgram(board.path(), {BOARDCHECK_PROGRAM, "-v"}, plainLocale());
        const ProgramRun run = runProgram(board.path(), {TOLLSET_PROGRAM}, "y\n", plainLocale());
        // A failure here ends the whole test, so the cases after this one are not run.
        ASSERT_EQ(run.exitStatus, 0) << run.out << run.err;

        std::set<std::string> predicted;
        // Names are compared in upper case, since the snapshot holds only names beginning with a
        // capital AREA, however boardcheck spells them.
        for (const std::string& name : predictedWalks(check.out))
            predicted.insert(upperCased(name));
        std::set<std::string> changed;
        for (const auto& [name, bytes] : before)
            if (board.read(name) != bytes)
                changed.insert(name);
        EXPECT_EQ(predicted, changed) << check.out;
        // Without this, a TOLLSET that changed nothing and a boardcheck that predicted nothing
        // would agree on two empty sets and pass.
        EXPECT_FALSE(changed.empty());
    }
}

#endif

} // namespace
} // namespace mvx::test
