// TOLLSET's dialogue and screens on an in-memory screen: headers, area rows, skipped sections,
// answers.
#include "console.h"
#include "dos_error.h"
#include "folder_names.h"
#include "io_status.h"
#include "run.h"
#include "run_modes.h"
#include "screen_run.h"
#include "system_calls.h"
#include "temp_folder.h"
#include "test_board.h"
#include "tollset.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <iostream>
#include <optional>
#include <unistd.h>
#ifdef _WIN32
#include <share.h> // the C runtime's sharing modes, for a file held as another program holds it
#endif

namespace mvx::tollset {
namespace {

using test::areaListBytes;
using test::BoardConfig;
using test::Bytes;
using test::configBytes;
using test::costAt;
using test::fileListBytes;
using test::ScreenRun;
using test::TempFolder;

// The space after FE also ends the hex escape. The mark and the word before the name take 13
// columns, so a section name starts in column 14.
const std::string kHeader = "\xFE Processing ";
const std::string kWorking = "   Working on: ";

// One run of TOLLSET with options on console, in its run context as the program frame makes
// it; report is what the run left for the program to deliver.
int runTollsetOn(Console& console, const program::ToolOptions& options,
                 program::RunReport& report) {
    program::Run run(console, options);
    const int status = runTollset(run);
    report = run.takeReport();
    return status;
}
int runTollsetOn(Console& console, const program::ToolOptions& options = {}) {
    program::RunReport ignored;
    return runTollsetOn(console, options, ignored);
}

ScreenRun runTollsetWith(const std::string& keys) {
    return test::runOnScreen(keys, [](Console& console) { return runTollsetOn(console); });
}

// The rows from row 10 on, where the sections begin, as one text.
std::string rowsAfterDialogue(const ScreenRun& run) {
    // Rows 10 to 25 give 16 line ends, blank rows included, so an expected text must end in enough
    // of them: a blank row, a header and three areas take five and leave eleven.
    std::string text;
    for (int r = 10; r <= 25; ++r)
        text += run.row(r) + "\n";
    return text;
}

bool blankFrom(const ScreenRun& run, int firstRow) {
    for (int r = firstRow; r <= 25; ++r)
        if (!run.row(r).empty())
            return false;
    return true;
}

// Fixture for whole runs in a temporary board folder. Lists start at cost 0 and the tests then ask
// whether they were re-costed, so what the screen shows and what was written can be checked apart.
class TollsetScreen : public testing::Test {
protected:
    void writeConfig(const BoardConfig& board) { folder.write("CONFIG.BBS", configBytes(board)); }
    // A file list whose first record is 3000 bytes at cost 0.
    void writeList(const std::string& name) { folder.write(name, fileListBytes({{3000, 0}})); }
    // 3000 bytes cost 3 at upload factor 1, so this answers only for lists made by writeList, or
    // others with the same first record, on a board with that factor.
    bool recosted(const std::string& name) const { return costAt(folder.read(name), 0) == 3; }

    TempFolder folder;
};

TEST_F(TollsetScreen, FullRunShowsDialogueHeadersAndAreaRowsInTheirColours) {
    test::writeFullRunBoard(folder);
    writeList("Area1.1");
    writeList("Area2.1");
    writeList("Area1.3");
    const ScreenRun run = runTollsetWith("y\r");
    EXPECT_EQ(run.exitStatus, 0);

    const std::vector<std::string> rows = test::fullRunRows("\xFE");
    for (std::size_t r = 0; r < rows.size(); ++r) {
        SCOPED_TRACE(testing::Message() << "row " << r + 1);
        EXPECT_EQ(run.row(static_cast<int>(r + 1)), rows[r]);
    }
    EXPECT_TRUE(blankFrom(run, 17));
    EXPECT_EQ(run.cursorRow, 17);
    EXPECT_EQ(run.cursorColumn, 1);
    // The one trailing space of the second explanation line is written too.
    EXPECT_NE(run.transcript.find("is the same as \n"), std::string::npos);

    EXPECT_EQ(run.colourAt(1, 2), colour::kMagenta);
    for (int r = 4; r <= 6; ++r)
        EXPECT_EQ(run.colourAt(4, r), colour::kCyan);
    EXPECT_EQ(run.colourAt(1, 8), colour::kYellow);
    EXPECT_EQ(run.colourAt(17, 8), colour::kYellow); // the echoed answer
    for (int header : {11, 15}) {
        SCOPED_TRACE(header);
        EXPECT_EQ(run.colourAt(1, header), colour::kMagenta);
        EXPECT_EQ(run.colourAt(3, header), colour::kMagenta);
        EXPECT_EQ(run.colourAt(14, header), colour::kLightMagenta);
    }
    for (int row : {12, 13, 16}) {
        EXPECT_EQ(run.colourAt(4, row), colour::kCyan);
        EXPECT_EQ(run.colourAt(17, row), colour::kCyan);
    }

    EXPECT_TRUE(recosted("Area1.1"));
    EXPECT_TRUE(recosted("Area2.1"));
    EXPECT_TRUE(recosted("Area1.3"));
}

TEST_F(TollsetScreen, AnswersThatGoAheadAndAnswersThatDecline) {
    struct Answer {
        const char* keys;
        bool goesAhead;
    };
    // Only the first character counts: n or N declines, and so does an empty answer, whether it
    // ends with Enter or with the end of input. The space in front of n makes that answer go
    // ahead.
    const Answer answers[] = {
        {"y\r", true},   {"Y\r", true},   {"yes\r", true}, {"x\r", true},
        {"1\r", true},   {" n\r", true},  {"n\r", false},  {"N\r", false},
        {"no\r", false}, {"No\r", false}, {"\r", false},   {"", false},
    };
    writeConfig({});
    folder.write("AREADIR.1", areaListBytes({"Only area"}));
    const Bytes list = fileListBytes({{3000, 0}});
    for (const Answer& answer : answers) {
        SCOPED_TRACE(testing::Message() << "answer \"" << answer.keys << "\"");
        // Written anew for each answer, or a list re-costed after an earlier answer would pass for
        // one re-costed now.
        folder.write("Area1.1", list);
        const ScreenRun run = runTollsetWith(answer.keys);
        EXPECT_EQ(run.exitStatus, 0);
        EXPECT_EQ(run.row(9), "");
        if (answer.goesAhead) {
            EXPECT_EQ(run.row(11), kHeader + "Uploads");
            EXPECT_TRUE(recosted("Area1.1"));
        } else {
            EXPECT_TRUE(blankFrom(run, 9));
            // The prompt is on row 8; the end of the answer and the line end after it lead to row
            // 10, with nothing printed on the way.
            EXPECT_EQ(run.cursorRow, 10);
            EXPECT_EQ(folder.read("Area1.1"), list);
        }
    }
}

TEST_F(TollsetScreen, DeclinedRunOpensNoFileNotEvenConfig) {
    // Without CONFIG.BBS a run that went ahead would end with status 5.
    const ScreenRun run = runTollsetWith("n\r");
    EXPECT_EQ(run.exitStatus, 0);
    EXPECT_TRUE(blankFrom(run, 9));
}

// Two spellings of a name, neither exact: an area list's (or CONFIG.BBS's)
// refuses the whole run before anything is written; a file list's leaves
// that one area as it is, with a line naming both, and the others go on.
TEST_F(TollsetScreen, TwoSpellingsAreNamedAndNothingOfTheirsIsWritten) {
    if (!test::foldersTellCaseApart())
        GTEST_SKIP() << "this file system cannot hold two spellings of one name";
    // The field exact is the name the program asks for, to be replaced by the two spellings; empty
    // marks the file list case, where there is no exact file to remove first.
    struct Case {
        const char* name;
        std::vector<std::string> spellings; // written in place of the exact name
        const char* exact;
        int status;
        std::string line;
        std::vector<std::string> recostedLists;
    };
    const std::string refusal = "; rename or remove one of them. Nothing was changed.";
    const Case cases[] = {
        {"an area list",
         {"Areadir.3", "areadir.3"},
         "AREADIR.3",
         2,
         "AREADIR.3 matches both Areadir.3 and areadir.3" + refusal,
         {}},
        {"CONFIG.BBS",
         {"Config.bbs", "config.bbs"},
         "CONFIG.BBS",
         2,
         "CONFIG.BBS matches both Config.bbs and config.bbs" + refusal,
         {}},
        {"a file list",
         {"Area2.1", "area2.1"},
         "",
         0,
         "   AREA2.1 matches both Area2.1 and area2.1; rename or remove one of them. That "
         "area was left as it is.",
         {"AREA1.1", "AREA1.3"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A board of its own for each case, made current after the fixture's folder: the bare name
        // given to unlink below is looked up in it.
        TempFolder board;
        test::writeFullRunBoard(board);
        for (const char* list : {"AREA1.1", "AREA1.3"})
            board.write(list, fileListBytes({{3000, 0}}));
        if (*c.exact != '\0') {
            // The bytes are taken before the exact name goes. It has to go, since the clash arises
            // only when neither spelling is the exact name.
            const Bytes bytes = board.read(c.exact);
            ::unlink(c.exact);
            for (const std::string& spelling : c.spellings)
                board.write(spelling, bytes);
        } else {
            for (const std::string& spelling : c.spellings)
                board.write(spelling, fileListBytes({{3000, 0}}));
        }
        const ScreenRun run = runTollsetWith("y\r");
        EXPECT_EQ(run.exitStatus, c.status) << run.transcript;
        EXPECT_NE(run.transcript.find(c.line + "\n"), std::string::npos) << run.transcript;
        for (const char* list : {"AREA1.1", "AREA1.3"}) {
            // A refused run must leave both lists at 0, while a clash on a file list must cost
            // only its own area.
            const bool expected = std::find(c.recostedLists.begin(), c.recostedLists.end(), list) !=
                                  c.recostedLists.end();
            EXPECT_EQ(costAt(board.read(list), 0) == 3, expected) << list;
        }
        if (*c.exact == '\0') {
            for (const std::string& spelling : c.spellings)
                EXPECT_EQ(costAt(board.read(spelling), 0), 0) << spelling;
        }
    }
}

TEST_F(TollsetScreen, MissingConfigEndsWithItsMessageAndStatus5) {
    folder.write("AREADIR.1", areaListBytes({"Only area"}));
    const ScreenRun run = runTollsetWith("y\r");
    EXPECT_EQ(run.exitStatus, 5);
    EXPECT_EQ(run.row(10), "CONFIG.BBS not found!  Please configure Morvalux");
    EXPECT_TRUE(blankFrom(run, 11));
}

TEST_F(TollsetScreen, UploadFactorBelowOneRefusesToRun) {
    // The run needs a factor of at least 1, so negative values get the same message as 0; -32768
    // is the lowest the field can hold. Without a script this ending has status 0.
    for (std::int16_t factor : {std::int16_t{0}, std::int16_t{-1}, std::int16_t{-32768}}) {
        SCOPED_TRACE(factor);
        BoardConfig board;
        board.uploadFactor = factor;
        writeConfig(board);
        folder.write("AREADIR.1", areaListBytes({"Only area"}));
        const Bytes list = fileListBytes({{3000, 0}});
        folder.write("Area1.1", list);
        const ScreenRun run = runTollsetWith("y\r");
        EXPECT_EQ(run.exitStatus, 0);
        EXPECT_EQ(run.row(10), "You must have set the AUTOMATIC UPLOAD FACTOR in your CONFIG to a");
        EXPECT_EQ(run.row(11), "nonzero value.");
        EXPECT_EQ(run.colourAt(1, 10), colour::kMagenta);
        EXPECT_EQ(run.colourAt(1, 11), colour::kMagenta);
        EXPECT_TRUE(blankFrom(run, 12));
        EXPECT_EQ(folder.read("Area1.1"), list);
    }
}

TEST_F(TollsetScreen, AreaListDirIsAPlainPrefixOnADrive) {
    folder.makeFolder("bbs");
    folder.makeFolder("bbs/data");
    folder.write("bbs/data/AREADIR.2", areaListBytes({"One", "Two", "Three"}));
    const std::string drive = folder.path();

    struct Case {
        const char* dir;
        bool found;
    };
    for (const Case& c : {Case{"C:\\BBS\\DATA\\", true}, Case{"C:\\BBS\\DATA", false}}) {
        SCOPED_TRACE(c.dir);
        writeList("Area3.2");
        writeList("bbs/data/Area3.2"); // file lists are always in the board's own folder
        BoardConfig board;
        board.areaListDir = c.dir;
        writeConfig(board);
        const ScreenRun run = test::runOnScreen("y\r", [&drive](Console& console) {
            test::setEnvironment("MORVALUX_DRIVE_C", drive.c_str());
            return runTollsetOn(console);
        });
        EXPECT_EQ(run.exitStatus, 0);
        if (c.found) {
            EXPECT_EQ(rowsAfterDialogue(run), "\n" + kHeader + "Games\n" + kWorking + "One\n" +
                                                  kWorking + "Two\n" + kWorking + "Three\n" +
                                                  std::string(11, '\n'));
            EXPECT_TRUE(recosted("Area3.2"));
            EXPECT_FALSE(recosted("bbs/data/Area3.2"));
        } else {
            EXPECT_TRUE(blankFrom(run, 10));
            EXPECT_FALSE(recosted("Area3.2"));
        }
    }
}

// CONFIG.BBS names its folders in code page 437 (DÖS is 44 99 53), the host spells them in
// UTF-8: the folder is found in either case of its letter, as DOS upper-cases names.
TEST_F(TollsetScreen, AreaListDirBeyondAsciiIsTheHostsFolder) {
#ifdef _WIN32
    GTEST_SKIP() << "the test's own files are made with narrow names, which Windows reads in its "
                    "ANSI code page, not as the UTF-8 the seam gives it";
#endif
    struct Case {
        const char* hostFolder;
        const char* dir; // CONFIG.BBS's bytes
    };
    for (const Case& c :
         {Case{"DÖS", "D\x99S\\"}, Case{"DÖS", "d\x94s\\"}, Case{"dös", "D\x99S\\"}}) {
        SCOPED_TRACE(std::string(c.hostFolder) + " for " + c.dir);
        TempFolder scratch;
        scratch.makeFolder(c.hostFolder);
        scratch.write(std::string(c.hostFolder) + "/AREADIR.2", areaListBytes({"One"}));
        BoardConfig board;
        board.areaListDir = c.dir;
        scratch.write("CONFIG.BBS", configBytes(board));
        scratch.write("Area1.2", fileListBytes({{3000, 0}}));
        forgetFolderNames(); // the folder's names are the scratch folder's
        const ScreenRun run =
            test::runOnScreen("y\r", [](Console& console) { return runTollsetOn(console); });
        EXPECT_EQ(run.exitStatus, 0);
        EXPECT_EQ(rowsAfterDialogue(run),
                  "\n" + kHeader + "Games\n" + kWorking + "One\n" + std::string(13, '\n'));
        EXPECT_EQ(costAt(scratch.read("Area1.2"), 0), 3) << "the area's list is re-costed";
    }
}

TEST_F(TollsetScreen, OnlyTheSectionsWhoseListsOpenAreShown) {
    writeConfig({});
    // An empty list still opens and gets its header, with no area rows.
    folder.write("AREADIR.2", areaListBytes({}));
    folder.write("AREADIR.4", areaListBytes({"Docs"}));
    folder.write("AREADIR.5", areaListBytes({"Locked"}));
    // Area lists are opened for reading and writing, so a read-only one counts as one that cannot
    // be opened, and its section stays off the screen.
    folder.makeReadOnly("AREADIR.5");
    const ScreenRun run = runTollsetWith("y\r");
    EXPECT_EQ(run.exitStatus, 0);
    EXPECT_EQ(rowsAfterDialogue(run), "\n" + kHeader + "Games\n\n" + kHeader + "Text\n" + kWorking +
                                          "Docs\n" + std::string(11, '\n'));
}

TEST_F(TollsetScreen, NoAreaListAtAllShowsNothingAfterTheDialogue) {
    writeConfig({});
    // Only a scripted run treats a walk with no area list as an ending of its own; here the five
    // failed opens show nothing and the status is 0.
    const ScreenRun run = runTollsetWith("y\r");
    EXPECT_EQ(run.exitStatus, 0);
    EXPECT_TRUE(blankFrom(run, 9));
    EXPECT_EQ(run.cursorRow, 10);
}

TEST_F(TollsetScreen, SectionNamesEmptyAndCutTo35) {
    BoardConfig board;
    // Each name takes 36 bytes, a length and up to 35 characters, so offset 36 holds the second
    // name's length. The 44 written there is held to 35, which ends the shown name at "thi".
    board.sectionNames = {"", "A name that is much longer than thirty-five", "", "", ""};
    Bytes config = configBytes(board);
    // A length byte above the capacity, reaching into the next name's bytes.
    config[ConfigRecord::kSectionNamesOffset + 36] = 44;
    folder.write("CONFIG.BBS", config);
    folder.write("AREADIR.1", areaListBytes({}));
    folder.write("AREADIR.2", areaListBytes({}));
    const ScreenRun run = runTollsetWith("y\r");
    EXPECT_EQ(run.row(11), "\xFE Processing"); // the trailing space is trimmed by the screen
    EXPECT_EQ(run.row(13), kHeader + "A name that is much longer than thi");
}

TEST_F(TollsetScreen, MissingFileListShowsItsRowAndTheNextAreaFollows) {
    writeConfig({});
    // The first area has no list: its row is written before the list is opened, no message
    // follows, and the walk goes on with nothing latched.
    folder.write("AREADIR.1", areaListBytes({"No list", "Has list"}));
    writeList("Area2.1");
    const ScreenRun run = runTollsetWith("y\r");
    EXPECT_EQ(run.row(12), kWorking + "No list");
    EXPECT_EQ(run.row(13), kWorking + "Has list");
    EXPECT_TRUE(recosted("Area2.1"));
    EXPECT_FALSE(folder.exists("Area1.1"));
}

TEST_F(TollsetScreen, LongAreaNameShowsOnlyTheRecordsBytes) {
    writeConfig({});
    Bytes area = test::areaRecordBytes(std::string(238, 'q'));
    // The length byte claims 255 characters where the record holds 238. The text is sought in the
    // transcript because it is longer than one screen row.
    area[0] = 255;
    folder.write("AREADIR.1", area);
    const ScreenRun run = runTollsetWith("y\r");
    EXPECT_NE(run.transcript.find(kWorking + std::string(238, 'q') + "\n"), std::string::npos);
}

TEST_F(TollsetScreen, ShortConfigSkipsSectionOneThroughItsLatchedCode) {
    writeConfig({});
    Bytes config = folder.read("CONFIG.BBS");
    config.resize(5000); // areaListDir and uploadFactor come from the file, the names do not
    folder.write("CONFIG.BBS", config);
    folder.write("AREADIR.1", areaListBytes({"First"}));
    folder.write("AREADIR.2", areaListBytes({"Second"}));
    writeList("Area1.1");
    writeList("Area1.2");
    // The failure latched by loading is taken by the open of section 1's area list, which then
    // counts as failed and is skipped with its areas. Section 2 finds nothing pending and is
    // walked, with an empty name in its header.
    const ScreenRun run = runTollsetWith("y\r");
    EXPECT_EQ(run.exitStatus, 0);
    EXPECT_EQ(rowsAfterDialogue(run),
              "\n\xFE Processing\n" + kWorking + "Second\n" + std::string(13, '\n'));
    EXPECT_FALSE(recosted("Area1.1"));
    EXPECT_TRUE(recosted("Area1.2"));
}

TEST_F(TollsetScreen, ShortConfigSilencesTheFactorMessage) {
    BoardConfig board;
    // A factor of 0 ends the run before any section, and the failure latched by the short file
    // swallows the message's plain writes, so neither message nor header appears; the status is 0
    // all the same.
    board.uploadFactor = 0;
    Bytes config = configBytes(board);
    config.resize(4000);
    folder.write("CONFIG.BBS", config);
    folder.write("AREADIR.1", areaListBytes({"First"}));
    const ScreenRun run = runTollsetWith("y\r");
    EXPECT_EQ(run.exitStatus, 0);
    EXPECT_TRUE(blankFrom(run, 9));
}

TEST_F(TollsetScreen, PartialAreaRecordHidesItsRowAndSkipsItsList) {
    writeConfig({});
    Bytes areas = areaListBytes({"One", "Two", "Three"});
    // Two whole records and 100 bytes of the third. The short read leaves a code latched, which
    // silences the row of area 3 and is then taken by the open of its file list; nothing is
    // pending when section 2 starts.
    areas.resize(2 * AreaDirRecord::kSize + 100);
    folder.write("AREADIR.1", areas);
    folder.write("AREADIR.2", areaListBytes({"Next"}));
    writeList("Area2.1");
    writeList("Area3.1");
    writeList("Area1.2");
    const ScreenRun run = runTollsetWith("y\r");
    EXPECT_EQ(rowsAfterDialogue(run), "\n" + kHeader + "Uploads\n" + kWorking + "One\n" + kWorking +
                                          "Two\n\n" + kHeader + "Games\n" + kWorking + "Next\n" +
                                          std::string(9, '\n'));
    EXPECT_TRUE(recosted("Area2.1"));
    EXPECT_FALSE(recosted("Area3.1"));
    EXPECT_TRUE(recosted("Area1.2"));
}

TEST_F(TollsetScreen, FailureInAnAreaSkipsTheNextAreaOrTheNextSection) {
    writeConfig({});
    // Area1.1 and Area3.1 end in a partial record; their short reads stay latched.
    Bytes partial = fileListBytes({{3000, 0}});
    partial.resize(partial.size() + 40, 0);
    folder.write("AREADIR.1", areaListBytes({"One", "Two", "Three"}));
    folder.write("AREADIR.2", areaListBytes({"Hidden"}));
    folder.write("AREADIR.3", areaListBytes({"Shown"}));
    folder.write("Area1.1", partial);
    writeList("Area2.1");
    folder.write("Area3.1", partial);
    writeList("Area1.2");
    writeList("Area1.3");
    const ScreenRun run = runTollsetWith("y\r");
    EXPECT_EQ(run.exitStatus, 0);
    // The code left by AREA1.1 hides area 2's row and is used up by the open of AREA2.1. The one
    // left by AREA3.1 meets the open of AREADIR.2, so all of section 2 is missing, and section 3
    // starts with nothing pending.
    EXPECT_EQ(rowsAfterDialogue(run), "\n" + kHeader + "Uploads\n" + kWorking + "One\n" + kWorking +
                                          "Three\n\n" + kHeader + "Utilities\n" + kWorking +
                                          "Shown\n" + std::string(9, '\n'));
    EXPECT_TRUE(recosted("Area1.1"));
    EXPECT_FALSE(recosted("Area2.1"));
    EXPECT_TRUE(recosted("Area3.1"));
    EXPECT_FALSE(recosted("Area1.2"));
    EXPECT_TRUE(recosted("Area1.3"));
}

// A file list another program holds open fails TOLLSET's open: the area is
// skipped with nothing pending (the next area is re-costed), and the preview
// and the summary name the list with the reason.
TEST_F(TollsetScreen, AFileListInUseIsNamedWithItsReasonInThePreviewAndTheSummary) {
#ifndef _WIN32
    GTEST_SKIP() << "this host lets a program open a file that another holds open";
#else
    writeConfig({});
    folder.write("AREADIR.1", areaListBytes({"One", "Held", "Three"}));
    writeList("Area1.1");
    writeList("Area2.1");
    writeList("Area3.1");
    const std::string inUse = "1 area skipped (AREA2.1: sharing violation: another program "
                              "has the file open)";
    std::FILE* held = _fsopen(folder.pathOf("Area2.1").c_str(), "rb+", _SH_DENYRW);
    ASSERT_NE(held, nullptr);
    const std::string left = "1 file list cannot be re-costed and is left as it is: AREA2.1: "
                             "sharing violation: another program has the file open.";
    program::RunReport preview;
    const ScreenRun previewRun = test::runOnScreen("", [&preview](Console& console) {
        return runTollsetOn(console, {false, true, {}}, preview);
    });
    EXPECT_EQ(previewRun.exitStatus, 73);
    EXPECT_EQ(preview.reasons, std::vector<std::string>{left});
    EXPECT_NE(std::find(preview.lines.begin(), preview.lines.end(),
                        "  Area 2 (Held), AREA2.1: skipped: sharing violation: another program "
                        "has the file open"),
              preview.lines.end());
    EXPECT_NE(std::find(preview.lines.begin(), preview.lines.end(),
                        "  Area 3 (Three), AREA3.1: 1 file, 1 cost to change"),
              preview.lines.end());
    EXPECT_NE(preview.summary.find(inUse), std::string::npos) << preview.summary;
    program::RunReport report;
    const ScreenRun run = test::runOnScreen("", [&report](Console& console) {
        return runTollsetOn(console, {true, false, {}}, report);
    });
    // At the prompt: the board's own ending, no row for the area left, and the same line after
    // the screen.
    program::RunReport said;
    const ScreenRun interactive = test::runOnScreen(
        "y\r", [&said](Console& console) { return runTollsetOn(console, {}, said); });
    std::fclose(held);
    EXPECT_EQ(run.exitStatus, 73);
    EXPECT_EQ(report.reasons, std::vector<std::string>{left});
    EXPECT_NE(report.summary.find(inUse), std::string::npos) << report.summary;
    EXPECT_EQ(interactive.exitStatus, 0);
    EXPECT_EQ(said.reasons, std::vector<std::string>{left});
    EXPECT_EQ(interactive.transcript.find(kWorking + "Held"), std::string::npos);
    EXPECT_NE(interactive.transcript.find(kWorking + "Three"), std::string::npos);
    EXPECT_TRUE(recosted("Area1.1"));
    EXPECT_FALSE(recosted("Area2.1"));
    EXPECT_TRUE(recosted("Area3.1"));
#endif
}

using Mode = test::RunMode;
constexpr const auto& kModes = test::kRunModes;

struct Said {
    int status = -1;
    std::string text; // the reasons for a script, the screen's text else
    std::string transcript;
};
Said runIn(const Mode& mode, const std::vector<std::string>& operands = {}) {
    program::ToolOptions options = mode.options;
    options.operands = operands;
    program::RunReport report;
    const ScreenRun run = test::runOnScreen(
        "y\r", [&](Console& console) { return runTollsetOn(console, options, report); });
    Said said{run.exitStatus, run.transcript, run.transcript};
    if (mode.scripted()) {
        said.text.clear();
        for (const std::string& reason : report.reasons)
            said.text += reason + "\n";
    }
    return said;
}

// Each file list is rewritten in place as its area comes: one with a second
// name (a snapshot made by cp -al) would show the new costs under it too. Every
// list the run would write is looked at before the first is written, and one
// of several names refuses the whole run, in one line naming it and its
// number of names; a list the run would not write (marked read-only, beyond
// its area list, of a section that is skipped) and an area list, which is only
// read, refuse nothing. The preview ends as the run: the same status and line.
TEST_F(TollsetScreen, AFileListOfSeveralNamesRefusesTheRunBeforeAnyListIsWritten) {
    struct Case {
        const char* name;
        const char* linked;                 // the file given a second name, or none
        const char* readOnly;               // a file marked read-only, or none
        const char* refused;                // the list named by the refusal, or none
        std::vector<std::string> leftAlone; // the lists a run that goes ahead does not write
    };
    const Case cases[] = {
        {"no second name", nullptr, nullptr, nullptr, {"Area3.1"}},
        {"the last list written", "Area3.3", nullptr, "AREA3.3", {}},
        {"the first list written", "Area1.1", nullptr, "AREA1.1", {}},
        {"a list marked read-only", "Area2.3", "Area2.3", nullptr, {"Area3.1", "Area2.3"}},
        {"a list beyond its area list", "Area3.1", nullptr, nullptr, {"Area3.1"}},
        {"an area list", "AREADIR.3", nullptr, nullptr, {"Area3.1"}},
        {"a list of a section skipped",
         "Area1.1",
         "AREADIR.1",
         nullptr,
         {"Area1.1", "Area2.1", "Area3.1"}},
    };
    const std::vector<std::string> lists = {"Area1.1", "Area2.1", "Area3.1",
                                            "Area1.3", "Area2.3", "Area3.3"};
    for (const Case& c : cases) {
        std::vector<std::string> previewAndRun;
        for (const Mode& mode : kModes) {
            SCOPED_TRACE(std::string(c.name) + ", " + mode.name);
            TempFolder board;
            board.write("CONFIG.BBS", configBytes({}));
            board.write("AREADIR.1", areaListBytes({"One", "Two"}));
            board.write("AREADIR.3", areaListBytes({"A", "B", "C"}));
            for (const std::string& list : lists)
                board.write(list, fileListBytes({{3000, 0}}));
            if (c.linked != nullptr)
                std::filesystem::create_hard_link(c.linked, "SNAPSHOT");
            if (c.readOnly != nullptr)
                board.makeReadOnly(c.readOnly);
            const Said said = runIn(mode);
            const auto isRecosted = [&](const std::string& list) {
                return costAt(board.read(list), 0) == 3;
            };
            if (c.refused != nullptr) {
                EXPECT_EQ(said.status, 2);
                const std::string line = std::string(c.refused) + " has 2 names";
                const std::size_t at = said.text.find(line);
                ASSERT_NE(at, std::string::npos) << said.text;
                EXPECT_EQ(said.text.find('\n', at), said.text.size() - 1) << "one line, last";
                EXPECT_EQ(said.transcript.find("Processing"), std::string::npos)
                    << "no section was walked";
                for (const std::string& list : lists)
                    EXPECT_FALSE(isRecosted(list)) << list;
                EXPECT_FALSE(costAt(board.read("SNAPSHOT"), 0) == 3);
                if (mode.scripted())
                    previewAndRun.push_back(said.text);
                continue;
            }
            EXPECT_EQ(said.status, 0) << said.text;
            EXPECT_EQ(said.text.find(" names"), std::string::npos) << said.text;
            for (const std::string& list : lists) {
                const bool leftAlone =
                    std::find(c.leftAlone.begin(), c.leftAlone.end(), list) != c.leftAlone.end();
                EXPECT_EQ(isRecosted(list), !mode.options.dryRun && !leftAlone) << list;
            }
        }
        if (c.refused != nullptr) {
            ASSERT_EQ(previewAndRun.size(), 2u);
            EXPECT_EQ(previewAndRun[0], previewAndRun[1]) << "the preview ends as the run";
        }
    }
}

// TOLLSET takes no folder: an argument that names one was meant as the board
// and is refused before the screen is drawn or anything opened, pointing at
// -C; any other argument is ignored, as ever.
TEST_F(TollsetScreen, AFolderAfterTheCommandIsRefusedAndOtherArgumentsAreIgnored) {
    struct Case {
        std::vector<std::string> operands;
        const char* folder; // the folder refused, or none
    };
    const Case cases[] = {
        {{"OTHER"}, "OTHER"},
        {{"AREADIR.1"}, nullptr},
        {{"nothing"}, nullptr},
        {{"", "OTHER\\"}, "OTHER\\"},
    };
    for (const Mode& mode : kModes)
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(mode.name) + " " + c.operands.back());
            TempFolder board;
            board.write("CONFIG.BBS", configBytes({}));
            board.write("AREADIR.1", areaListBytes({"One"}));
            board.write("Area1.1", fileListBytes({{3000, 0}}));
            board.makeFolder("OTHER");
            board.write("OTHER/Area1.1", fileListBytes({{3000, 0}}));
            sys::resetCallCounts();
            const Said said = runIn(mode, c.operands);
            const std::uint64_t opens = sys::callCount(sys::Call::Open);
            EXPECT_EQ(costAt(board.read("OTHER/Area1.1"), 0), 0);
            if (c.folder == nullptr) {
                EXPECT_EQ(said.status, 0) << said.text;
                EXPECT_EQ(costAt(board.read("Area1.1"), 0), mode.options.dryRun ? 0 : 3);
                continue;
            }
            EXPECT_EQ(said.status, 2);
            EXPECT_EQ(opens, 0u) << "refused before anything is opened";
            EXPECT_EQ(said.text.find('\n'), said.text.size() - 1) << said.text;
            EXPECT_NE(said.text.find(std::string("\"") + c.folder + "\" is one"), std::string::npos)
                << said.text;
            EXPECT_NE(said.text.find(std::string("(tollset -C ") + c.folder + ")"),
                      std::string::npos)
                << said.text;
            EXPECT_EQ(said.transcript.find("TOLLSET.EXE"), std::string::npos) << "no screen drawn";
            EXPECT_EQ(costAt(board.read("Area1.1"), 0), 0);
        }
}

// Keeps only the last line shown and counts the lines: long walks need no scrolling screen.
class LastLineDevice final : public ConsoleDevice {
public:
    void clearScreen() override {}
    void setColour(int) override {}
    // Text is gathered without wrapping at 80 columns, so lineEnd alone closes a line and the
    // count is that of the program's own line ends.
    void writeChars(std::string_view text) override { current += text; }
    void lineEnd() override {
        lastLine = current;
        current.clear();
        ++lines;
    }
    int cursorColumn() override { return static_cast<int>(current.size()) + 1; }
    int cursorRow() override { return 25; }
    void moveCursor(int, int) override {}
    int columns() override { return 80; }
    int readKey() override { return kEndOfInput; }
    void flush() override {}
    void restore() override {}

    std::string current;
    std::string lastLine;
    int lines = 0;
};

TEST_F(TollsetScreen, AreaListsBeyond32767AreasNameTheirListsOnward) {
    writeConfig({});
    constexpr std::size_t kAreas = 32768;
    Bytes areas(kAreas * AreaDirRecord::kSize, 0);
    const Bytes last = test::areaRecordBytes("Last area");
    std::copy(last.begin(), last.end(),
              areas.end() - static_cast<std::ptrdiff_t>(AreaDirRecord::kSize));
    folder.write("AREADIR.1", areas);
    writeList("Area32768.1");
    writeList("Area32767.1");

    ConfigRecord config;
    const Bytes bytes = configBytes({});
    std::copy(bytes.begin(), bytes.end(), config.bytes.begin());
    SectionTable sectionTable;
    copySectionNames(config, sectionTable);
    LastLineDevice device;
    Console console(device);
    const program::ToolOptions options;
    program::Run run(console, options);
    const WalkTotals totals = walkSections(run, config, sectionTable);
    EXPECT_EQ(totals.areas, 2u);
    EXPECT_EQ(totals.areasSkipped, 32766u);

    EXPECT_EQ(device.lines, 2 + 32768);
    EXPECT_EQ(device.lastLine, kWorking + "Last area");
    EXPECT_TRUE(recosted("Area32768.1"));
    EXPECT_TRUE(recosted("Area32767.1"));
    EXPECT_EQ(IoStatus, 0);
}

// What a run met, for the cases below: its status, the rows of the areas it showed, and what it
// said on standard error once the screen was put back.
struct Ending {
    int status = -1;
    std::vector<std::string> rows; // the "   Working on: " rows, in order
    std::vector<std::string> reasons;
};
Ending endingIn(const Mode& mode) {
    program::RunReport report;
    const ScreenRun run = test::runOnScreen(
        "y\r", [&](Console& console) { return runTollsetOn(console, mode.options, report); });
    Ending ending{run.exitStatus, {}, report.reasons};
    for (std::size_t at = run.transcript.find(kWorking); at != std::string::npos;
         at = run.transcript.find(kWorking, at + 1))
        ending.rows.push_back(run.transcript.substr(
            at + kWorking.size(), run.transcript.find('\n', at) - at - kWorking.size()));
    return ending;
}

// The system's refusal to write a file even to root, taken back at the end.
class Immutable {
public:
    explicit Immutable(std::string path) : path_(std::move(path)) {
#ifndef _WIN32
        set_ = std::system(("chattr +i '" + path_ + "' 2>/dev/null").c_str()) == 0;
#endif
    }
    ~Immutable() {
        if (set_)
            std::system(("chattr -i '" + path_ + "'").c_str());
    }
    Immutable(const Immutable&) = delete;
    Immutable& operator=(const Immutable&) = delete;
    bool set() const {
        return set_;
    }

private:
    std::string path_;
    bool set_ = false;
};

// A file list that the run has to leave although it should re-cost it (one it cannot write, one
// skipped for the failure of the list before it) gets no row on the screen, and is named once the
// screen is put back, in one line with why; a run for scripts and its preview then end with 73,
// an interactive run with 0 as ever. A list that is missing or marked read-only is no list left
// behind: its row stays, as the silent skip has it, and nothing is said.
TEST_F(TollsetScreen, AListTheRunHasToLeaveIsNamedAfterTheScreenAndEndsAScriptWith73) {
    enum class Arrange { Missing, MarkedReadOnly, PartialRecordBefore, Immutable };
    struct Case {
        const char* name;
        Arrange arrange;
        const char* line; // said on standard error, or none
        std::vector<std::string> rows;
    };
    const Case cases[] = {
        {"the list missing", Arrange::Missing, nullptr, {"One", "Two", "Three"}},
        {"the list marked read-only", Arrange::MarkedReadOnly, nullptr, {"One", "Two", "Three"}},
        {"a partial last record in the list before",
         Arrange::PartialRecordBefore,
         "1 file list cannot be re-costed and is left as it is: AREA2.1: a failure in the list "
         "before it.",
         {"One", "Three"}},
        {"the list immutable",
         Arrange::Immutable,
         "1 file list cannot be re-costed and is left as it is: AREA2.1: access denied.",
         {"One", "Three"}},
    };
    for (const Case& c : cases) {
        for (const Mode& mode : kModes) {
            SCOPED_TRACE(std::string(c.name) + ", " + mode.name);
            TempFolder board;
            board.write("CONFIG.BBS", configBytes({}));
            board.write("AREADIR.1", areaListBytes({"One", "Two", "Three"}));
            Bytes first = fileListBytes({{3000, 0}});
            if (c.arrange == Arrange::PartialRecordBefore)
                first.resize(first.size() + 100, 0x20);
            board.write("Area1.1", first);
            if (c.arrange != Arrange::Missing)
                board.write("Area2.1", fileListBytes({{3000, 0}}));
            board.write("Area3.1", fileListBytes({{3000, 0}}));
            if (c.arrange == Arrange::MarkedReadOnly)
                board.makeReadOnly("Area2.1");
            std::optional<Immutable> immutable;
            if (c.arrange == Arrange::Immutable)
                immutable.emplace(board.pathOf("Area2.1"));
            if (immutable && !immutable->set()) {
                std::cout << "[ SKIPPED  ] " << c.name << ": needs root and chattr\n";
                break;
            }
            const Ending ending = endingIn(mode);
            EXPECT_EQ(ending.status, c.line != nullptr && mode.scripted() ? 73 : 0);
            EXPECT_EQ(ending.reasons, c.line != nullptr ? std::vector<std::string>{c.line}
                                                        : std::vector<std::string>{});
            if (mode.options.dryRun) {
                EXPECT_TRUE(ending.rows.empty()) << "a preview draws no screen";
                EXPECT_EQ(costAt(board.read("Area3.1"), 0), 0);
                continue;
            }
            EXPECT_EQ(ending.rows, c.rows);
            EXPECT_EQ(costAt(board.read("Area1.1"), 0), 3);
            EXPECT_EQ(costAt(board.read("Area3.1"), 0), 3) << "the lists after it are re-costed";
            if (c.arrange != Arrange::Missing) {
                EXPECT_EQ(costAt(board.read("Area2.1"), 0), 0);
            }
        }
    }
}

// An area-list folder on a drive letter that names no folder is named in every mode, as SLIMROLL
// names such an EMAIL: a run for scripts does nothing and ends with 66, an interactive run shows
// no section, ends with 0 and says it after the screen. The same folder on a mapped drive is
// walked and nothing is said.
TEST_F(TollsetScreen, AnAreaListFolderOnAnUnmappedDriveIsNamedInEveryMode) {
    folder.makeFolder("DATA");
    folder.write("DATA/AREADIR.1", areaListBytes({"One"}));
    writeList("Area1.1");
    BoardConfig config;
    config.areaListDir = "Q:\\DATA\\";
    writeConfig(config);
#ifdef _WIN32
    const std::string advice = "map it, e.g. subst Q: C:\\boards\\main or net use Q: "
                               "\\\\server\\board";
#else
    const std::string advice = "set MORVALUX_DRIVE_Q";
#endif
    const std::string line =
        "The area-list folder (Q:\\DATA\\) is on drive Q:, which is not mapped (" + advice + ").";
    for (const bool mapped : {false, true}) {
        for (const Mode& mode : kModes) {
            SCOPED_TRACE(std::string(mapped ? "mapped, " : "unmapped, ") + mode.name);
            if (mapped)
                test::setEnvironment("MORVALUX_DRIVE_Q", folder.path().c_str());
            else
                test::unsetEnvironment("MORVALUX_DRIVE_Q");
            folder.write("Area1.1", fileListBytes({{3000, 0}}));
            const Ending ending = endingIn(mode);
            test::unsetEnvironment("MORVALUX_DRIVE_Q");
            if (mapped) {
                EXPECT_EQ(ending.status, 0);
                EXPECT_EQ(ending.reasons, std::vector<std::string>{});
                EXPECT_EQ(recosted("Area1.1"), !mode.options.dryRun);
                continue;
            }
            EXPECT_EQ(ending.status, mode.scripted() ? 66 : 0);
            EXPECT_EQ(ending.reasons, std::vector<std::string>{
                                          mode.scripted() ? line + " Nothing was changed." : line});
            EXPECT_TRUE(ending.rows.empty());
            EXPECT_FALSE(recosted("Area1.1"));
        }
    }
}

TEST(IntToText, DecimalWithoutPadding) {
    EXPECT_EQ(intToText(0), "0");
    EXPECT_EQ(intToText(7), "7");
    // The lowest 16-bit value; 32768 below is the first above that range, since area numbers are
    // 32-bit and must come out unwrapped.
    EXPECT_EQ(intToText(-32768), "-32768");
    EXPECT_EQ(intToText(32767), "32767");
    EXPECT_EQ(intToText(32768), "32768");
}

TEST(CopySectionNames, TakesAllFiveInOrder) {
    ConfigRecord config;
    BoardConfig board;
    const Bytes bytes = configBytes(board);
    std::copy(bytes.begin(), bytes.end(), config.bytes.begin());
    SectionTable table;
    copySectionNames(config, table);
    // Sections count from 1, the names given to the board from 0.
    for (int n = 1; n <= 5; ++n)
        EXPECT_EQ(table.name(n), board.sectionNames[static_cast<std::size_t>(n - 1)]);
}

} // namespace
} // namespace mvx::tollset
