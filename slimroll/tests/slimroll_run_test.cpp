// SLIMROLL's dialogue, packing cases, refusals and the settling of earlier runs, on an in-memory
// screen.
#include "break_key.h"
#include "byte_fields.h"
#include "common_lines.h"
#include "config_record.h"
#include "console.h"
#include "fnv_hash.h"
#include "replacement_journal.h"
#include "run.h"
#include "screen_run.h"
#include "slimroll.h"
#include "slimroll_run.h"
#include "system_calls.h"
#include "temp_folder.h"
#include "test_board.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>

namespace mvx::slimroll {
namespace {

using test::Board;
using test::BoardFiles;
using test::Bytes;
using test::ScreenRun;
using test::TempFolder;
using test::userRecord;

// Screen rows count from 1. Row 11 between the prompt and the packing message stays blank on a
// packing run; a message about an earlier run moves all three down by two.
constexpr int kPromptRow = 10;
constexpr int kPackingRow = 12;
constexpr int kProgressRow = 13;

ScreenRun runTool(const std::string& keys, const std::vector<std::string>& args = {},
                  program::RunReport* report = nullptr) {
    return test::runOnScreen(keys, [args, report](Console& console) {
        return test::runSlimrollWith(console, test::slimrollOptions(args), report);
    });
}

// Records 0 to 5, record 3 deleted; mail for users 3, 4, 5, 1 and for no user.
Board fiveUsersOneDeleted() {
    Board board;
    // Handle lengths come out as 4, 5, 6, 0, 8 and 9; the length 0 is what marks record 3 as
    // deleted. The second argument differs for each record, so that records put in the wrong place
    // do not compare equal.
    for (int i = 0; i <= 5; ++i)
        board.users.push_back(userRecord(i == 3 ? 0 : static_cast<std::uint8_t>(4 + i),
                                         10 + static_cast<std::uint32_t>(i)));
    // Two mails go to user 4, so both have to follow the user to number 3. The numbers 9 and -2
    // lie outside records 0 to 5.
    board.mailNumbers = {4, 5, 3, 1, 9, 4, -2};
    return board;
}

// Builds a board with one record for each length, where a length of 0 means deleted. The first
// length belongs to record 0, which is no user: {3, 1, 2, 3} is a board of three users.
Board usersWithHandles(const std::vector<std::uint8_t>& lengths) {
    Board board;
    for (std::size_t i = 0; i < lengths.size(); ++i)
        board.users.push_back(userRecord(lengths[i], 20 + static_cast<std::uint32_t>(i)));
    board.mailNumbers = {1, 2, 3, 0, 2};
    return board;
}

// The line exactly as the tool writes it, with its two trailing spaces. Searches of the transcript
// use it whole; comparisons with a screen row pass it through rtrim first.
std::string progressLine(int original, int kept) {
    return "Original user total: " + std::to_string(original) +
           "   New user total: " + std::to_string(kept) + "  ";
}

// Screen rows are compared without trailing spaces, so the expected text must lose them too. An
// empty text stays empty, which the cases without a progress line rely on.
std::string rtrim(std::string text) {
    while (!text.empty() && text.back() == ' ')
        text.pop_back();
    return text;
}

// Checks the text, colours, cursor and files of one full run. The kept total stands still at user
// 3, who is deleted: the pairs go from 2 and 2 to 3 and 2, then on to 5 and 4.
TEST(SlimrollDialogue, WholeScreenOfAPackingRun) {
    TempFolder folder;
    const Board board = fiveUsersOneDeleted();
    test::writeBoard(folder, board);
    const ScreenRun run = runTool("y");
    EXPECT_EQ(run.exitStatus, 0);
    std::vector<std::string> expected = test::dialogueRows();
    expected.insert(expected.end(),
                    {"", "Packing user file. Please wait.", rtrim(progressLine(5, 4))});
    for (std::size_t r = 0; r < expected.size(); ++r) {
        SCOPED_TRACE(r + 1);
        EXPECT_EQ(run.rows[r], expected[r]);
    }
    EXPECT_EQ(run.row(kProgressRow + 1), "");
    EXPECT_EQ(run.colourAt(1, 2), colour::kMagenta);
    EXPECT_EQ(run.colourAt(4, 4), colour::kCyan);
    EXPECT_EQ(run.colourAt(4, 8), colour::kCyan);
    EXPECT_EQ(run.colourAt(1, kPromptRow), colour::kYellow);
    EXPECT_EQ(run.colourAt(1, kPackingRow), colour::kYellow);
    EXPECT_EQ(run.colourAt(1, kProgressRow), colour::kLightMagenta);
    // The cursor stays behind the last line's two trailing spaces.
    EXPECT_EQ(run.cursorRow, kProgressRow);
    // Columns count from 1: the line is 44 characters long with its two spaces, so the cursor
    // stands in column 45.
    EXPECT_EQ(run.cursorColumn, static_cast<int>(progressLine(5, 4).size()) + 1);
    // Redrawn once per user, in place: the totals appear in order.
    for (const auto& [original, kept] : {std::pair{1, 1}, {2, 2}, {3, 2}, {4, 3}, {5, 4}})
        EXPECT_NE(run.transcript.find(progressLine(original, kept)), std::string::npos);
    // No key is echoed: the prompt line holds the prompt alone.
    EXPECT_EQ(run.transcript.find("Proceed to pack user file? (y/N) \n\nPacking"),
              run.transcript.find("Proceed"));

    const BoardFiles packed = test::packedFiles(board);
    EXPECT_EQ(test::readBoard(folder, board), packed);
    // Mail for 4 and 5 follows them to 3 and 4; mail for the deleted 3 keeps 3.
    EXPECT_TRUE(test::presentLeftovers(folder, board).empty());
}

TEST(SlimrollDialogue, DeclinesAndDroppedKeys) {
    struct Case {
        const char* name;
        std::string keys;
    };
    // Each case must end in a decline. After the dropped keys it is Enter that answers, so the Y
    // behind it is never taken. A function key arrives as a zero byte and a scan code; read as two
    // keys, its Y would start the packing. The length 3 is given because a plain literal would end
    // at the zero byte.
    const std::vector<Case> cases = {
        {"Enter", "\r"},
        {"N", "N"},
        {"n", "n"},
        {"end of input", ""},
        {"other keys dropped first", "x q1\x1b\rY"},
        {"a function key with the scan code of Y is one key", std::string("\0Yn", 3)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        const Board board = fiveUsersOneDeleted();
        test::writeBoard(folder, board);
        ::unlink("CONFIG.BBS"); // a declined run does not read it
        const ScreenRun run = runTool(c.keys);
        // A run that went on past the prompt would end with 5 here, as CONFIG.BBS is gone, so 1
        // also shows that the decline came first.
        EXPECT_EQ(run.exitStatus, 1);
        EXPECT_EQ(run.row(kPromptRow), "Proceed to pack user file? (y/N)");
        EXPECT_EQ(run.row(kPromptRow + 1), "Aborted.");
        EXPECT_EQ(run.colourAt(1, kPromptRow + 1), colour::kWhite);
        EXPECT_EQ(run.row(kPromptRow + 2), "");
        EXPECT_EQ(test::readBoard(folder, board), test::originalFiles(board));
        EXPECT_TRUE(test::presentLeftovers(folder, board).empty());
    }
}

TEST(SlimrollPacking, BoardCases) {
    struct Case {
        const char* name;
        Board board;
        std::vector<std::string> args;
        std::string progress; // "" for no progress line
    };
    // USERS and EMAIL lie in two different folders: the argument leads to the first, CONFIG.BBS to
    // the second. The backslash case uses the same board and differs only in its argument.
    Board elsewhere = fiveUsersOneDeleted();
    elsewhere.userFolder = "BOARD";
    elsewhere.mailFolder = "MAIL";
    Board trailingBackslash = elsewhere;
    Board noEmail = fiveUsersOneDeleted();
    noEmail.withEmail = false;
    Board partialMail = fiveUsersOneDeleted();
    // 50 bytes are less than one 84-byte mail record, so EMAIL ends in a piece that holds no whole
    // record.
    partialMail.mailTail = test::patternBytes(50, 3);
    // The totals leave out record 0, and record 0 is kept whatever its handle length. With lengths
    // {0, 0, 5, 0} three users are read and only user 2 is kept, hence 3 and 1. With record 0
    // alone there is no user to redraw the line for, so none appears.
    const std::vector<Case> cases = {
        {"no deleted user", usersWithHandles({3, 1, 2, 3}), {}, progressLine(3, 3)},
        {"every user deleted", usersWithHandles({3, 0, 0, 0}), {}, progressLine(3, 0)},
        {"record 0 with an empty handle is copied",
         usersWithHandles({0, 0, 5, 0}),
         {},
         progressLine(3, 1)},
        {"record 0 alone", usersWithHandles({7}), {}, ""},
        {"no EMAIL", noEmail, {}, progressLine(5, 4)},
        {"EMAIL with a partial last record", partialMail, {}, progressLine(5, 4)},
        {"directory argument, EMAIL elsewhere", elsewhere, {"BOARD"}, progressLine(5, 4)},
        {"argument ending in a backslash", trailingBackslash, {"BOARD\\"}, progressLine(5, 4)},
        {"an empty argument and one of spaces count as none",
         fiveUsersOneDeleted(),
         {"", "   "},
         progressLine(5, 4)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        test::writeBoard(folder, c.board);
        const ScreenRun run = runTool("y", c.args);
        EXPECT_EQ(run.exitStatus, 0);
        EXPECT_EQ(run.row(kPackingRow), "Packing user file. Please wait.");
        EXPECT_EQ(run.row(kProgressRow), rtrim(c.progress));
        EXPECT_EQ(test::readBoard(folder, c.board), test::packedFiles(c.board));
        EXPECT_TRUE(test::presentLeftovers(folder, c.board).empty());
        if (!c.board.userFolder.empty()) { // CONFIG.BBS stays where it was read
            EXPECT_TRUE(folder.exists("CONFIG.BBS"));
        }
    }
}

TEST(SlimrollPacking, SilentAndConfigurationEnds) {
    struct Case {
        const char* name;
        void (*prepare)(const TempFolder&);
        int status;
        std::string message; // on the row below "Packing user file. Please wait."
        // For standard error once the screen is put back: a USERS that is there but cannot be
        // opened, of which the screen says nothing.
        std::vector<std::string> reasons;
    };
    const std::vector<Case> cases = {
        {"USERS read-only",
         [](const TempFolder& f) { f.makeReadOnly("USERS"); },
         0,
         "",
         {lines::cannotOpen("USERS", 5)}},
        {"no USERS", [](const TempFolder&) { ::unlink("USERS"); }, 0, "", {}},
        {"CONFIG.BBS shorter than its record",
         [](const TempFolder& f) { f.write("CONFIG.BBS", Bytes(100, 0)); },
         0,
         "",
         {}},
        {"no CONFIG.BBS",
         [](const TempFolder&) { ::unlink("CONFIG.BBS"); },
         5,
         "CONFIG.BBS not found!  Please configure Morvalux",
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        const Board board = fiveUsersOneDeleted();
        test::writeBoard(folder, board);
        c.prepare(folder);
        const BoardFiles before = test::readBoard(folder, board);
        program::RunReport report;
        const ScreenRun run = runTool("y", {}, &report);
        EXPECT_EQ(run.exitStatus, c.status);
        EXPECT_EQ(run.row(kPackingRow), "Packing user file. Please wait.");
        EXPECT_EQ(run.row(kProgressRow), c.message);
        EXPECT_EQ(report.reasons, c.reasons);
        EXPECT_EQ(test::readBoard(folder, board), before);
        EXPECT_TRUE(test::presentLeftovers(folder, board).empty());
    }
}

TEST(SlimrollPacking, RefusedInputsAreLeftAsTheyAre) {
    const std::string longest(71, 'D');
    struct Case {
        const char* name;
        Bytes users; // empty: the board's own
        std::string emailDir;
        std::vector<std::string> args;
        int row; // where the message shows
        std::string message;
    };
    const std::vector<Case> cases = {
        {"empty USERS", Bytes{}, "", {}, kProgressRow, "USERS is empty; it was left as it is."},
        {"USERS of a partial record",
         test::patternBytes(2 * 2273 + 5, 4),
         "",
         {},
         kProgressRow,
         "USERS is not a whole number of 2273-byte records; it was left as it is."},
        {"argument whose temporary's name would be cut to USERS's",
         test::patternBytes(2273, 4),
         "",
         {longest + "X"},
         kPromptRow,
         "The folder argument is longer than 71 characters, so that in 79 the name of USERS.TMP "
         "would be that of USERS. Nothing was changed."},
        {"a folder name with spaces, unquoted",
         test::patternBytes(2273, 4),
         "",
         {"C:\\My", "Boards\\Main"},
         kPromptRow,
         "SLIMROLL takes one folder, but was given 2 arguments: \"C:\\My\", "
         "\"Boards\\Main\". A folder whose name holds spaces is given in quotes. Nothing "
         "was changed."},
        {"EMAIL directory whose EMAIL would be cut",
         test::patternBytes(2273, 4),
         std::string(75, 'M'),
         {},
         kProgressRow,
         "The EMAIL directory in CONFIG.BBS is over 74 characters; nothing was changed."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        folder.write("USERS", c.users);
        folder.write("USERINDX", Bytes(36, 9));
        ConfigRecord config;
        presetConfig(config);
        writeCountedString(config.bytes, ConfigRecord::kEmailDirOffset, 255, c.emailDir);
        folder.write("CONFIG.BBS", Bytes(config.bytes.begin(), config.bytes.end()));
        const ScreenRun run = runTool("y", c.args);
        EXPECT_EQ(run.exitStatus, slimroll::kRefused);
        // The line starts on its row; a long one wraps onto the next.
        EXPECT_TRUE(c.message.starts_with(run.row(c.row)) && !run.row(c.row).empty())
            << run.row(c.row);
        EXPECT_NE(run.transcript.find(c.message), std::string::npos) << run.transcript;
        EXPECT_EQ(folder.read("USERS"), c.users);
        EXPECT_EQ(folder.read("USERINDX"), Bytes(36, 9));
        EXPECT_EQ(folder.entries(), (std::vector<std::string>{"CONFIG.BBS", "USERINDX", "USERS"}));
    }
}

// A folder argument packs up to 71 characters: from 72 on, USERS's name fills 79 characters and
// the temporary's, cut there as the board's names are, would be USERS's own. An emailDir packs
// while EMAIL's name is whole (74 characters and "EMAIL"). The companions (USERINDX.TMP,
// SLIMROLL.JNL, EMAIL.TMP) are longer than 79 characters by then and stay whole.
TEST(SlimrollPacking, LongFoldersPackUpToTheirLimits) {
    struct Case {
        std::size_t userFolder; // characters of the folder argument; 0 for none
        std::size_t emailDir;   // characters of emailDir, its backslash included; 0 for none
        bool packs;
    };
    std::vector<Case> cases;
    for (std::size_t length = 69; length <= 80; ++length) {
        cases.push_back({length, 0, length <= 71});
        cases.push_back({0, length, length <= 74});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE("folder argument " + std::to_string(c.userFolder) + ", emailDir " +
                     std::to_string(c.emailDir));
        TempFolder folder;
        Board board = fiveUsersOneDeleted();
        board.userFolder = std::string(c.userFolder, 'D');
        board.mailFolder = c.emailDir == 0 ? "" : std::string(c.emailDir - 1, 'M');
        test::writeBoard(folder, board);
        const BoardFiles before = test::readBoard(folder, board);
        const ScreenRun run =
            runTool("y", c.userFolder == 0 ? std::vector<std::string>{}
                                           : std::vector<std::string>{board.userFolder});
        EXPECT_EQ(run.exitStatus, c.packs ? 0 : slimroll::kRefused) << run.transcript;
        EXPECT_EQ(test::readBoard(folder, board), c.packs ? test::packedFiles(board) : before);
        EXPECT_TRUE(test::presentLeftovers(folder, board).empty());
    }
}

// Folders whose names hold letters beyond ASCII: CONFIG.BBS names the mail folder in code page
// 437 (MÄIL is 4D 8E 49 4C), the operator types the users' folder on the host (UTF-8), and the
// host's folders are spelt in UTF-8. A folder typed in the other case of such a letter is found
// as DOS finds it; one that no board could name is refused, unchanged.
TEST(SlimrollPacking, FoldersBeyondAsciiAreTheHostsOwn) {
    struct Case {
        const char* name;
        const char* userFolder; // on the host
        const char* mailFolder;
        const char* typed;
        int status;
    };
    const std::vector<Case> cases = {
        {"both folders beyond ASCII", "DÖS", "MÄIL", "DÖS", 0},
        {"the users' folder typed in lower case", "DÖS", "MÄIL", "dös", 0},
        {"a folder no DOS name holds", "Tür€", "MAIL", "Tür€", slimroll::kRefused},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        Board board = fiveUsersOneDeleted();
        board.userFolder = c.userFolder;
        board.mailFolder = c.mailFolder;
        test::writeBoard(folder, board);
        const ScreenRun run = runTool("y", {c.typed});
        EXPECT_EQ(run.exitStatus, c.status) << run.transcript;
        EXPECT_EQ(test::readBoard(folder, board),
                  c.status == 0 ? test::packedFiles(board) : test::originalFiles(board));
        EXPECT_TRUE(test::presentLeftovers(folder, board).empty());
    }
}

// USERS of 32,799 records, mostly zero-filled (deleted) slots, with users at
// 5, 32,767, 32,768 and 32,790: counted in full, and mail numbers only ever
// name users up to 32,767.
TEST(SlimrollPacking, MoreUsersThanSixteenBitsCount) {
    TempFolder folder;
    constexpr std::size_t kRecords = 32800;
    folder.write("USERS", {});
    std::filesystem::resize_file(folder.pathOf("USERS"), kRecords * 2273);
    std::fstream file(folder.pathOf("USERS"), std::ios::binary | std::ios::in | std::ios::out);
    std::vector<std::size_t> kept = {0, 5, 32767, 32768, 32790};
    for (std::size_t r : kept) {
        const Bytes user = userRecord(r == 0 ? 0 : 9, static_cast<std::uint32_t>(r));
        file.seekp(static_cast<std::streamoff>(r * 2273));
        file.write(reinterpret_cast<const char*>(user.data()), static_cast<std::streamsize>(2273));
    }
    file.close();
    ASSERT_TRUE(file) << "USERS could not be written";
    folder.write("USERINDX", {});
    Bytes mail;
    for (int number : {5, 32767, -32768, -1, 6}) {
        const Bytes record = test::mailRecord(static_cast<std::int16_t>(number), 1);
        mail.insert(mail.end(), record.begin(), record.end());
    }
    folder.write("EMAIL", mail);
    ConfigRecord config;
    presetConfig(config);
    folder.write("CONFIG.BBS", Bytes(config.bytes.begin(), config.bytes.end()));

    const ScreenRun run = runTool("y");
    EXPECT_EQ(run.exitStatus, 0);
    EXPECT_EQ(run.row(kProgressRow), rtrim(progressLine(32799, 4)));
    const Bytes users = folder.read("USERS");
    ASSERT_EQ(users.size(), kept.size() * 2273);
    for (std::size_t k = 1; k < kept.size(); ++k)
        EXPECT_EQ(Bytes(users.begin() + static_cast<std::ptrdiff_t>(k * 2273),
                        users.begin() + static_cast<std::ptrdiff_t>((k + 1) * 2273)),
                  userRecord(9, static_cast<std::uint32_t>(kept[k])));
    EXPECT_EQ(folder.read("USERINDX").size(), kept.size() * 36);
    const Bytes after = folder.read("EMAIL");
    std::vector<std::int16_t> numbers;
    for (std::size_t r = 0; r < 5; ++r)
        numbers.push_back(
            static_cast<std::int16_t>(after[r * 84 + 78] | (after[r * 84 + 79] << 8)));
    // User 6 is a deleted slot: its mail goes to no user.
    EXPECT_EQ(numbers, (std::vector<std::int16_t>{1, 2, -32768, -1, 0}));
}

// This version's journal numbered as a version no program wrote, its checksum made anew: whole,
// and someone else's.
Bytes journalRenumbered(Bytes journal, std::uint16_t version) {
    journal[8] = static_cast<std::uint8_t>(version & 0xFF);
    journal[9] = static_cast<std::uint8_t>(version >> 8);
    journal.resize(journal.size() - 4);
    const std::uint32_t sum = fnv1a32(journal);
    for (int i = 0; i < 4; ++i)
        journal.push_back(static_cast<std::uint8_t>(sum >> (8 * i)));
    return journal;
}

// Journals of one-lane fingerprints are those of older programs (their versions' layouts are
// the journal's own tests): they are settled as this version's are.
TEST(SlimrollEarlierRun, JournalIsFinishedWhateverTheAnswer) {
    struct Case {
        const char* name;
        FingerprintScheme scheme;
    };
    const Case cases[] = {
        {"four lanes", FingerprintScheme::FourLanes},
        {"one lane", FingerprintScheme::OneLane},
    };
    for (const Case& c : cases)
        for (const std::string keys : {"n", "y"}) {
            SCOPED_TRACE(std::string(c.name) + " " + keys);
            TempFolder folder;
            const Board board = fiveUsersOneDeleted();
            test::writeHalfReplaced(folder, board, c.scheme);
            const ScreenRun run = runTool(keys);
            EXPECT_EQ(run.row(kPromptRow),
                      "Finished replacing the user files packed by an earlier, interrupted run.");
            EXPECT_EQ(run.row(kPromptRow + 2), "Proceed to pack user file? (y/N)");
            EXPECT_EQ(test::readBoard(folder, board), test::packedFiles(board));
            EXPECT_TRUE(test::presentLeftovers(folder, board).empty());
            if (keys == "n") {
                EXPECT_EQ(run.exitStatus, 1);
            } else {
                // Packing the packed board again changes nothing.
                EXPECT_EQ(run.exitStatus, 0);
                EXPECT_EQ(run.row(kProgressRow + 2), rtrim(progressLine(4, 4)));
            }
        }
}

// A journal of a version no program wrote is someone else's: the settling
// stops for the operator and changes nothing.
TEST(SlimrollEarlierRun, JournalOfAnUnknownVersionIsLeftAlone) {
    for (int version : {1, 5}) {
        SCOPED_TRACE(version);
        TempFolder folder;
        const Board board = fiveUsersOneDeleted();
        test::writeHalfReplaced(folder, board, FingerprintScheme::OneLane);
        const Bytes journal =
            journalRenumbered(encodeJournal(test::boardJournal(board, FingerprintScheme::OneLane)),
                              static_cast<std::uint16_t>(version));
        folder.write("SLIMROLL.JNL", journal);
        const BoardFiles half = test::readBoard(folder, board);
        const ScreenRun run = runTool("y");
        EXPECT_EQ(run.exitStatus, kUnfinished) << run.transcript;
        EXPECT_NE(run.transcript.find("SLIMROLL.JNL is not a journal this SLIMROLL wrote"),
                  std::string::npos)
            << run.transcript;
        EXPECT_EQ(test::readBoard(folder, board), half);
        EXPECT_EQ(folder.read("SLIMROLL.JNL"), journal);
    }
}

// A torn journal (which bytes are torn is the journal's own tests') leaves the old files
// standing: the start clears the temporaries and goes on to its prompt.
TEST(SlimrollEarlierRun, IncompleteJournalMeansTheOldFilesStand) {
    const Bytes whole = encodeJournal(test::boardJournal(fiveUsersOneDeleted()));
    struct Case {
        const char* name;
        Bytes journal;
    };
    const std::vector<Case> cases = {
        {"empty", {}},
        {"torn in the middle", Bytes(whole.begin(), whole.begin() + 40)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        const Board board = fiveUsersOneDeleted();
        test::writeBoard(folder, board);
        const BoardFiles packed = test::packedFiles(board);
        folder.write("USERS.TMP", packed.users);
        folder.write("USERINDX.TMP", Bytes(packed.index.begin(), packed.index.begin() + 40));
        folder.write("SLIMROLL.JNL", c.journal);
        const ScreenRun run = runTool("n");
        EXPECT_EQ(run.exitStatus, 1);
        EXPECT_EQ(run.row(kPromptRow), "Proceed to pack user file? (y/N)");
        EXPECT_EQ(test::readBoard(folder, board), test::originalFiles(board));
        EXPECT_TRUE(test::presentLeftovers(folder, board).empty());
    }
}

// Reads through the seam before the break key comes: config, record 0, user 1.
int readsBeforeBreak = 0;
sys::HostError readThenBreak(sys::FileHandle handle, void* buffer, std::size_t count,
                             sys::FileOffset offset, std::size_t& got) {
    if (--readsBeforeBreak == 0)
        requestBreak();
    return sys::realTable().readAt(handle, buffer, count, offset, got);
}
// The break comes at the Nth rename through the seam.
int renamesBeforeBreak = 0;
sys::HostError renameThenBreak(const char* from, const char* to) {
    if (--renamesBeforeBreak == 0)
        requestBreak();
    return sys::realTable().rename(from, to);
}

TEST(SlimrollBreak, DuringThePassEverythingStaysAsItWas) {
    TempFolder folder;
    const Board board = fiveUsersOneDeleted();
    test::writeBoard(folder, board);
    const ScreenRun run = test::runOnScreen("y", [](Console& console) {
        readsBeforeBreak = 3;
        sys::table().readAt = readThenBreak;
        return test::runSlimrollWith(console, test::slimrollOptions());
    });
    EXPECT_EQ(run.exitStatus, kBreakExitStatus);
    EXPECT_EQ(run.row(kProgressRow), "^C");
    EXPECT_EQ(test::readBoard(folder, board), test::originalFiles(board));
    EXPECT_TRUE(test::presentLeftovers(folder, board).empty());
}

TEST(SlimrollBreak, DuringTheReplacementItWaitsForTheEndAndSaysSo) {
    // USERS, USERINDX and EMAIL are each renamed once in the replacement.
    for (int rename = 1; rename <= 3; ++rename) {
        SCOPED_TRACE("break at rename " + std::to_string(rename));
        TempFolder folder;
        const Board board = fiveUsersOneDeleted();
        test::writeBoard(folder, board);
        const ScreenRun run = test::runOnScreen("y", [rename](Console& console) {
            renamesBeforeBreak = rename;
            sys::table().rename = renameThenBreak;
            return test::runSlimrollWith(console, test::slimrollOptions());
        });
        EXPECT_EQ(run.exitStatus, kBreakExitStatus);
        EXPECT_EQ(run.row(kProgressRow), rtrim(progressLine(5, 4)));
        EXPECT_EQ(run.row(kProgressRow + 1),
                  "The break key came during the replacement: the pack was completed first.");
        EXPECT_EQ(run.row(kProgressRow + 2), "^C") << run.transcript;
        EXPECT_EQ(test::readBoard(folder, board), test::packedFiles(board));
        EXPECT_TRUE(test::presentLeftovers(folder, board).empty());
    }
}

} // namespace
} // namespace mvx::slimroll
