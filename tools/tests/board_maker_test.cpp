// Tests of the sample-board maker: determinism, sizes, layouts, deleted share, reports.
#include "board_maker.h"
#include "board_options.h"
#include "board_report.h"

#include "byte_fields.h"
#include "config_record.h"
#include "email_record.h"
#include "file_records.h"
#include "program_run.h"
#include "temp_folder.h"
#include "user_record.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>

namespace mvx::board {
namespace {

using test::Bytes;
using test::TempFolder;

// The base that tests adjust. With the defaults it leaves alone, it stands for 60 users, 180
// letters (three per user) and 15 file lists of 5 files. The fixed seed keeps checks on random
// content repeatable.
BoardPlan smallPlan() {
    BoardPlan plan;
    plan.seed = 7;
    plan.users = 60;
    plan.areasPerSection = 3;
    plan.filesPerArea = 5;
    return plan;
}

// Boards are made under relative folder names, while files are read back through scratch. The
// tests therefore need the scratch folder to be the current directory, so that both name the same
// place.
class BoardMakerTest : public ::testing::Test {
protected:
    void make(const BoardPlan& plan, const std::string& folder = "board") {
        std::string error;
        // A fatal assertion leaves just this helper, not the test that called it, so a test goes
        // on after a failed make and its later checks may fail as well.
        ASSERT_TRUE(makeBoard(plan, folder, error)) << error;
    }
    Bytes read(const std::string& name) const { return scratch.read(name); }
    std::size_t sizeOf(const std::string& name) const { return read(name).size(); }

    TempFolder scratch;
};

// Names are taken relative to folder and kept in a sorted set, so two boards in different folders
// compare equal when they hold the same files. Folders themselves are not listed.
std::set<std::string> filesBelow(const std::string& folder) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
        if (entry.is_regular_file())
            names.insert(std::filesystem::relative(entry.path(), folder).string());
    return names;
}

TEST_F(BoardMakerTest, SameSeedGivesSameBytesAndAnotherSeedOthers) {
    BoardPlan plan = smallPlan();
    // The prefix puts the area lists into a subfolder, so the comparison below also covers files
    // outside the board's top folder.
    plan.areaListDir = "DATA\\";
    make(plan, "first");
    make(plan, "second");
    plan.seed = 8;
    make(plan, "third");

    const std::set<std::string> names = filesBelow("first");
    ASSERT_EQ(names, filesBelow("second"));
    // 24 files: CONFIG.BBS, then USERS and USERINDX, then EMAIL, then five AREADIR lists, then 5 x
    // 3 file lists. The count keeps the loop below from passing on a board that lacks files.
    ASSERT_EQ(names.size(), 1 + 2 + 1 + 5 + 5 * 3u);
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        EXPECT_EQ(read("first/" + name), read("second/" + name));
    }
    // CONFIG.BBS is not among these names because it should not depend on the seed: the
    // configuration test below expects plan values and presets there.
    for (const char* name : {"USERS", "EMAIL", "DATA/AREADIR.2", "AREA3.5"}) {
        SCOPED_TRACE(name);
        EXPECT_NE(read("first/" + std::string(name)), read("third/" + std::string(name)));
    }
}

TEST_F(BoardMakerTest, ChangingOneSizeLeavesTheOtherFilesAlone) {
    BoardPlan plan = smallPlan();
    make(plan, "first");
    // The seed stays the same and just the length of the file lists grows from 5 to 9. Users and
    // area lists must not shift because the maker needs more random values for files.
    plan.filesPerArea = 9;
    make(plan, "second");
    EXPECT_EQ(read("first/USERS"), read("second/USERS"));
    EXPECT_EQ(read("first/AREADIR.1"), read("second/AREADIR.1"));
    EXPECT_NE(read("first/AREA1.1"), read("second/AREA1.1"));
}

TEST_F(BoardMakerTest, FilesHoldTheAskedNumbersOfRecords) {
    struct Case {
        int users, mails, sections, areas, files, configBytes;
    };
    // In field order: users, mails, sections, areas, files, configBytes. The rows mix zeros with
    // ordinary sizes, and mails of -1 asks for the default of three per user.
    const Case cases[] = {
        {0, -1, 5, 2, 3, 5633}, // record 0 alone, and so no mail
        {1, 5, 1, 1, 0, 5632},  // one user, empty file lists, a short configuration
        {40, -1, 0, 4, 4, 0},   // no area lists at all, an empty configuration
        {25, 0, 3, 0, 9, 4667}, // empty area lists
        {300, 100, 2, 7, 11, 5633},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "users " << c.users << ", sections " << c.sections
                                          << ", areas " << c.areas);
        BoardPlan plan = smallPlan();
        plan.users = c.users;
        plan.mails = c.mails;
        plan.sections = c.sections;
        plan.areasPerSection = c.areas;
        plan.filesPerArea = c.files;
        plan.configBytes = c.configBytes;
        // The cases share one folder. Without this, an AREADIR.1 left by the second case would
        // break the third, which expects no area lists.
        std::filesystem::remove_all("board");
        make(plan);

        const auto users = static_cast<std::size_t>(c.users);
        EXPECT_EQ(sizeOf("board/CONFIG.BBS"), static_cast<std::size_t>(c.configBytes));
        // Both user files have one record more than the plan's users, because record 0 comes on
        // top: 40 users give 41 records.
        EXPECT_EQ(sizeOf("board/USERS"), (users + 1) * UserRecord::kSize);
        EXPECT_EQ(sizeOf("board/USERINDX"), (users + 1) * UserIndexRecord::kSize);
        // Follows the rule for a negative count: 40 users give 120 letters, and no users give an
        // empty EMAIL file.
        const std::size_t mails = c.mails >= 0 ? static_cast<std::size_t>(c.mails) : 3 * users;
        EXPECT_EQ(sizeOf("board/EMAIL"), mails * EmailRecord::kSize);
        for (int n = 1; n <= kSections; ++n) {
            const std::string list = "board/AREADIR." + std::to_string(n);
            // Checks both directions: lists up to the asked section must exist and later ones must
            // not. It is fatal because the sizes below would mean nothing without the list.
            ASSERT_EQ(scratch.exists(list), n <= c.sections) << list;
            if (n > c.sections)
                continue;
            EXPECT_EQ(sizeOf(list), static_cast<std::size_t>(c.areas) * AreaDirRecord::kSize);
            for (int k = 1; k <= c.areas; ++k)
                EXPECT_EQ(sizeOf("board/AREA" + std::to_string(k) + "." + std::to_string(n)),
                          static_cast<std::size_t>(c.files) * FileRecord::kSize);
            // The number just past the last area must have no list. With 0 areas this checks that
            // AREA1.n is absent.
            EXPECT_FALSE(scratch.exists("board/AREA" + std::to_string(c.areas + 1) + "." +
                                        std::to_string(n)));
        }
    }
}

TEST_F(BoardMakerTest, ConfigurationCarriesTheChosenFieldsOverThePresets) {
    BoardPlan plan = smallPlan();
    plan.areaListDir = "C:\\BBS\\DATA\\";
    plan.emailDir = "MAIL\\";
    // A negative factor is accepted and stored with its sign, so boards can be made that the
    // file-cost tool has to turn down.
    plan.uploadFactor = -3;
    plan.sectionNames[3] = "A name of more than thirty-five characters";
    // The area lists go to drive C, which makeBoard finds through this variable. The variable is
    // removed again right after the board is made, before a failed assertion could leave the test
    // early and keep it set.
    test::setEnvironment("MORVALUX_DRIVE_C", scratch.pathOf("drive-c").c_str());
    make(plan);
    test::unsetEnvironment("MORVALUX_DRIVE_C");

    const Bytes bytes = read("board/CONFIG.BBS");
    // Must be fatal: the copy below writes as many bytes as were read into an array of fixed size.
    ASSERT_EQ(bytes.size(), ConfigRecord::kSize);
    ConfigRecord config;
    std::copy(bytes.begin(), bytes.end(), config.bytes.begin());
    EXPECT_EQ(areaListDir(config), "C:\\BBS\\DATA\\");
    EXPECT_EQ(emailDir(config), "MAIL\\");
    EXPECT_EQ(uploadFactor(config), -3);
    EXPECT_EQ(sectionName(config, 1), "Utilities");
    // The name is cut after 35 characters, in the middle of its last word, and the next section's
    // name must still be intact after it.
    EXPECT_EQ(sectionName(config, 4), "A name of more than thirty-five cha");
    EXPECT_EQ(sectionName(config, 5), "Programming");

    // Every byte the tools do not interpret is the presets' value.
    ConfigRecord presets;
    presetConfig(presets);
    // Two half-open ranges hold the bytes that the plan may change. Offsets 3985 and 5445 are the
    // first ones past them and must equal the presets again.
    const auto inField = [](std::size_t offset) {
        return (offset >= ConfigRecord::kAreaListDirOffset && offset < 3983 + 2) ||
               (offset >= ConfigRecord::kSectionNamesOffset && offset < 5445);
    };
    for (std::size_t offset = 0; offset < ConfigRecord::kSize; ++offset) {
        if (!inField(offset)) {
            // Fatal, so that one shifted field reports its first wrong offset instead of
            // thousands.
            ASSERT_EQ(config.bytes[offset], presets.bytes[offset]) << "offset " << offset;
        }
    }

    // The lists lie where the tools will look: the drive's folder and below the board.
    EXPECT_TRUE(scratch.exists("drive-c/BBS/DATA/AREADIR.1"));
    EXPECT_TRUE(scratch.exists("board/MAIL/EMAIL"));
    EXPECT_TRUE(scratch.exists("board/AREA1.1"));
}

TEST_F(BoardMakerTest, AnUnmappedDriveIsRefused) {
    BoardPlan plan = smallPlan();
    plan.emailDir = "Q:\\MAIL\\";
    // Cleared first because the environment of the test run might map the drive, and the board
    // would then be made.
    test::unsetEnvironment("MORVALUX_DRIVE_Q");
    std::string error;
    EXPECT_FALSE(makeBoard(plan, "board", error));
    // The message has to name the variable, since that is what the user must set to make the plan
    // work.
    EXPECT_NE(error.find("MORVALUX_DRIVE_Q"), std::string::npos) << error;
}

TEST_F(BoardMakerTest, UsersAreBelievableAndGiveTheResetToolWork) {
    BoardPlan plan = smallPlan();
    plan.users = 500;
    make(plan);
    const Bytes users = read("board/USERS");
    const Bytes index = read("board/USERINDX");
    std::set<std::string> handles;
    // Runs to 500 inclusive: record 0 and then users 1 to 500.
    for (std::size_t k = 0; k <= 500; ++k) {
        SCOPED_TRACE(::testing::Message() << "record " << k);
        const std::span<const std::uint8_t> record(users.data() + k * UserRecord::kSize,
                                                   UserRecord::kSize);
        // USERINDX record k must repeat the first 36 bytes of USERS record k, which are the length
        // byte and the 35 characters of the handle. This holds for deleted slots too.
        EXPECT_TRUE(std::equal(record.begin(), record.begin() + 36,
                               index.begin() + static_cast<std::ptrdiff_t>(k * 36)));
        // Marks that were already zero would leave the reset tool nothing to clear, so these must
        // be set even in record 0 and in deleted slots.
        EXPECT_NE(readInt16(record, UserRecord::kLastReadOffset), 0);
        EXPECT_NE(record[UserRecord::kNewscanSkipOffset], 0);
        if (k == 0) {
            EXPECT_EQ(record[0], 0);
            continue;
        }
        const std::string handle = readCountedString(record, 0, 35);
        // A slot is deleted when its length byte is 0. The characters behind that byte stay, so
        // byte 1 must still hold something.
        if (record[0] == 0) {
            EXPECT_NE(record[1], 0) << "a deleted slot keeps its old characters";
            continue;
        }
        EXPECT_GE(handle.size(), 3u);
        EXPECT_NE(handle.front(), ' ');
        handles.insert(handle);
    }
    // With the default share of 0.15, 75 of the 500 slots are deleted and 425 handles are left.
    // The bound allows for repeats but fails when the maker draws from too few names.
    EXPECT_GT(handles.size(), 200u) << "handles vary";
}

TEST_F(BoardMakerTest, DeletedSlotsAreTheAskedShare) {
    const struct {
        int users;
        double fraction;
    } cases[] = {{0, 0.5}, {10, 0.0}, {10, 1.0}, {10, 0.25}, {333, 0.15}, {2001, 0.5}};
    // The fractions include halves to pin down the rounding: 0.25 of 10 is 2.5 and gives 3 deleted
    // slots, and 0.5 of 2001 is 1000.5 and gives 1001. A share of 0.15 of 333 is 49.95 and gives
    // 50.
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.users << " users, fraction " << c.fraction);
        BoardPlan plan = smallPlan();
        plan.users = c.users;
        plan.deletedFraction = c.fraction;
        // Mail and area lists are turned off because just USERS is read here.
        plan.mails = 0;
        plan.sections = 0;
        std::filesystem::remove_all("board");
        make(plan);
        const Bytes users = read("board/USERS");
        int deleted = 0;
        // Starts at 1 because record 0 also has a length byte of 0 and would be counted as a
        // deleted user.
        for (std::size_t k = 1; k <= static_cast<std::size_t>(c.users); ++k)
            deleted += users[k * UserRecord::kSize] == 0 ? 1 : 0;
        EXPECT_EQ(deleted, std::lround(c.fraction * c.users));
        // The file and the helper must agree, since callers may rely on deletedCount without
        // reading the board.
        EXPECT_EQ(deleted, deletedCount(plan));
    }
}

TEST_F(BoardMakerTest, MailGoesToUsersDeletedSlotsAndNumbersOfNoUser) {
    BoardPlan plan = smallPlan();
    plan.users = 200;
    plan.mails = 2000;
    make(plan);
    const Bytes users = read("board/USERS");
    const Bytes mail = read("board/EMAIL");
    int live = 0, gone = 0, nobody = 0;
    for (std::size_t i = 0; i < 2000; ++i) {
        // The number lies at a fixed offset in each 84-byte letter, so letter i is reached by
        // stepping i x 84 bytes.
        const std::int16_t number =
            readInt16(std::span<const std::uint8_t>(mail), i * 84 + EmailRecord::kUserNumberOffset);
        // The range is tested first because the number then serves as an index into USERS. The
        // conditional below it picks which counter to raise, by the length byte of that user's
        // slot.
        if (number <= 0 || number > 200)
            ++nobody;
        else
            ++(users[static_cast<std::size_t>(number) * UserRecord::kSize] == 0 ? gone : live);
    }
    // The bounds are loose on purpose: together they account for about 1600 of the 2000 letters,
    // which leaves room for the shares to vary when the maker's random draws change.
    EXPECT_GT(live, 1400);
    EXPECT_GT(gone, 100);
    EXPECT_GT(nobody, 100);
}

TEST_F(BoardMakerTest, AreaNamesAndFileSizesAreBelievable) {
    BoardPlan plan = smallPlan();
    plan.areasPerSection = 120; // more areas than topics: names go on with volumes
    plan.filesPerArea = 50;
    plan.sections = 1;
    make(plan);
    const Bytes areas = read("board/AREADIR.1");
    std::set<std::string> names;
    for (std::size_t k = 0; k < 120; ++k) {
        // The name is a counted string at the start of a 239-byte record: one length byte and up
        // to 238 characters.
        const std::string name =
            readCountedString(std::span<const std::uint8_t>(areas.data() + k * 239, 239), 0, 238);
        EXPECT_FALSE(name.empty());
        names.insert(name);
    }
    // The set drops duplicates, so 120 entries for 120 areas means that no name was used twice.
    EXPECT_EQ(names.size(), 120u) << "every area has a name of its own";

    const Bytes files = read("board/AREA7.1");
    int free = 0;
    for (std::size_t i = 0; i < 50; ++i) {
        const std::span<const std::uint8_t> record(files.data() + i * 261, 261);
        const std::int32_t size = readInt32(record, FileRecord::kSizeOffset);
        EXPECT_GE(size, 0);
        EXPECT_LT(size, 10'000'000);
        const std::string name = readCountedString(record, 0, 12);
        EXPECT_NE(name.find('.'), std::string::npos) << name;
        // Counts the files whose stored cost is 0.
        free += readInt16(record, FileRecord::kCostOffset) == 0 ? 1 : 0;
    }
    // Both kinds must be there: more than 10 of the 50 files are free, and at least one has a
    // cost.
    EXPECT_GT(free, 10);
    EXPECT_LT(free, 50);
}

TEST(ExpectedCost, RoundsHalfAwayFromZero) {
    // The pairs sit on both sides of the half: 14999 / 10000 gives 1 and 15000 / 10000 gives 2.
    // Size 2500 at factor 1 must give 3, where rounding half to even would give 2, and -1500 must
    // give -2. At factor 1, 32767499 is the largest size whose cost still fits 16 bits.
    const struct {
        std::int32_t size;
        std::int16_t factor;
        std::int32_t cost;
    } cases[] = {{0, 1, 0},
                 {499, 1, 0},
                 {500, 1, 1},
                 {1499, 1, 1},
                 {1500, 1, 2},
                 {2500, 1, 3},
                 {-1500, 1, -2},
                 {14999, 10, 1},
                 {15000, 10, 2},
                 {100000, 10, 10},
                 {4500, 3, 2},
                 {7500, 3, 3},
                 {32767499, 1, 32767},
                 {2147483647, 32767, 66}};
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.size << " / " << c.factor);
        EXPECT_EQ(expectedCost(c.size, c.factor), c.cost);
    }
}

// Runs before each test of this fixture: it makes one board of 10 users, 3 of them deleted, and
// copies it, so that a test can change "after" and compare it with the untouched "before".
class BoardReportTest : public BoardMakerTest {
protected:
    void SetUp() override {
        BoardPlan plan = smallPlan();
        plan.users = 10;
        plan.deletedFraction = 0.3;
        make(plan, "before");
        std::filesystem::copy("before", "after", std::filesystem::copy_options::recursive);
    }
    std::string diff() const { return diffBoards("before", "after"); }
};

TEST_F(BoardReportTest, ReportCountsTheRecords) {
    const std::string report = reportBoard("before");
    // The numbers follow from the plan: 10 users and record 0 make 11 records, 0.3 of 10 is 3
    // deleted, three letters per user make 30, and 15 lists of 5 make 75 files. The strings
    // include the column spacing, so a change of layout fails here too.
    for (const char* expected :
         {"USERS        11 records (record 0 and 10 users: 7 in use, 3 deleted); 11 with",
          "USERINDX     11 records; 11 equal", "EMAIL        30 records", "AREADIR.3    3 areas",
          "file lists   15 lists, 75 files", "the upload factor 10"}) {
        EXPECT_NE(report.find(expected), std::string::npos) << expected << "\n" << report;
    }
}

TEST_F(BoardReportTest, IdenticalCopiesShowNoChange) {
    const std::string text = diff();
    EXPECT_NE(text.find("Changed: none"), std::string::npos) << text;
    EXPECT_NE(text.find("Added:   none"), std::string::npos) << text;
}

TEST_F(BoardReportTest, ClearedReadMarksAreToldApartFromOtherChanges) {
    Bytes users = read("after/USERS");
    UserRecord record;
    // Takes out record 1, the first user after record 0, clears its marks and puts it back at the
    // same place. One record of 11 is then without marks, hence 11 -> 10 below.
    std::copy_n(users.begin() + UserRecord::kSize, UserRecord::kSize, record.bytes.begin());
    clearReadMarks(record);
    std::copy(record.bytes.begin(), record.bytes.end(), users.begin() + UserRecord::kSize);
    scratch.write("after/USERS", users);
    std::string text = diff();
    EXPECT_NE(text.find("Changed: USERS\n"), std::string::npos) << text;
    EXPECT_NE(text.find("with read marks 11 -> 10"), std::string::npos) << text;
    EXPECT_NE(text.find("bytes outside the read marks: unchanged"), std::string::npos) << text;

    // Flipping all the bits guarantees that the byte changes whatever it held. The cleared marks
    // are still in the file, so the report must tell both kinds of change apart.
    users[UserRecord::kSize + 40] ^= 0xFF; // a byte of the board's own
    scratch.write("after/USERS", users);
    text = diff();
    EXPECT_NE(text.find("bytes outside the read marks: CHANGED"), std::string::npos) << text;
}

TEST_F(BoardReportTest, PackedUsersAndRenumberedMailAreChecked) {
    // Pack by hand: keep record 0 and the users in use, move mail with them, and give the
    // mail of a dropped user to no user.
    const Bytes users = read("before/USERS");
    Bytes mail = read("before/EMAIL");
    Bytes packedUsers;
    // Maps an old user number to its new one. Slots that are dropped keep -1.
    std::vector<std::int16_t> moved(11, -1);
    std::int16_t next = 0;
    for (std::size_t k = 0; k <= 10; ++k) {
        // Record 0 has a length byte of 0 as well but must be kept, hence the test of k.
        if (k > 0 && users[k * UserRecord::kSize] == 0)
            continue;
        if (k > 0)
            moved[k] = ++next;
        packedUsers.insert(packedUsers.end(), users.begin() + static_cast<std::ptrdiff_t>(k * 2273),
                           users.begin() + static_cast<std::ptrdiff_t>((k + 1) * 2273));
    }
    for (std::size_t i = 0; i < mail.size() / 84; ++i) {
        const std::span<std::uint8_t> record(mail.data() + i * 84, 84);
        const std::int16_t old = readInt16(record, 78);
        // Letters to a dropped user go from -1 to 0, which is no user. Numbers outside 1 to 10
        // belonged to nobody before and are left as they were.
        if (old > 0 && old <= 10)
            writeInt16(record, 78, std::max<std::int16_t>(moved[static_cast<std::size_t>(old)], 0));
    }
    scratch.write("after/USERS", packedUsers);
    scratch.write("after/EMAIL", mail);
    std::string text = diff();
    EXPECT_NE(text.find("records 11 -> 8; deleted 3 -> 0"), std::string::npos) << text;
    EXPECT_NE(text.find("without its deleted slots, read marks aside: yes"), std::string::npos)
        << text;
    EXPECT_NE(text.find("to their new numbers: yes"), std::string::npos) << text;

    // Number 9999 belongs to no user of this board, so the first letter is now wrong and the
    // report should count exactly one.
    writeInt16(std::span<std::uint8_t>(mail.data(), 84), 78, 9999);
    scratch.write("after/EMAIL", mail);
    text = diff();
    EXPECT_NE(text.find("to their new numbers: NO, 1 records differ"), std::string::npos) << text;
}

TEST_F(BoardReportTest, RecostedFilesAreCounted) {
    Bytes list = read("after/AREA2.3");
    for (std::size_t i = 0; i < list.size() / 261; ++i) {
        const std::span<std::uint8_t> record(list.data() + i * 261, 261);
        // The cost is two bytes at offset 111 and the size four bytes at 113. Factor 10 must match
        // the plan's default. The cast keeps the value for the sizes the maker is expected to
        // give: below 10000000 bytes the cost is at most 1000.
        writeInt16(record, 111,
                   static_cast<std::int16_t>(expectedCost(readInt32(record, 113), 10)));
    }
    scratch.write("after/AREA2.3", list);
    // A file that just one of the boards has must be listed as added, not as changed.
    scratch.write("after/USERS.TMP", {1, 2, 3});
    const std::string text = diff();
    EXPECT_NE(text.find("Changed: AREA2.3\n"), std::string::npos) << text;
    EXPECT_NE(text.find("Added:   USERS.TMP\n"), std::string::npos) << text;
    EXPECT_NE(text.find("costs changed"), std::string::npos) << text;
    // This one checks for absence: npos means the report found no differing byte outside the cost
    // fields.
    EXPECT_EQ(text.find("outside their cost"), std::string::npos) << text;
}

TEST(BoardOptions, ValuesReachThePlan) {
    Command command;
    std::string error;
    // The board is checked with the options: the e-mail folder's drive must be mapped.
    test::setEnvironment("MORVALUX_DRIVE_C", "/srv/bbs");
    // The values differ from the plan's defaults, so an option that is parsed but not stored shows
    // up below. The -1 after --upload-factor also checks that a value with a leading minus is not
    // taken for an option.
    ASSERT_TRUE(parseCommand({"--seed",
                              "99",
                              "--users",
                              "32767",
                              "--deleted-percent",
                              "25",
                              "--mails",
                              "12",
                              "--sections",
                              "2",
                              "--areas",
                              "300",
                              "--files",
                              "4000",
                              "--upload-factor",
                              "-1",
                              "--area-list-dir",
                              "DATA\\",
                              "--email-dir",
                              "C:\\MAIL\\",
                              "--section-name",
                              "3=Door Games",
                              "--config-bytes",
                              "100",
                              "out"},
                             command, error))
        << error;
    const BoardPlan& plan = command.plan;
    EXPECT_EQ(command.mode, Mode::Make);
    EXPECT_EQ(command.folders, std::vector<std::string>{"out"});
    EXPECT_EQ(plan.seed, 99u);
    EXPECT_EQ(plan.users, 32767);
    // The option takes a percentage while the plan holds a fraction: 25 becomes 0.25.
    EXPECT_DOUBLE_EQ(plan.deletedFraction, 0.25);
    EXPECT_EQ(plan.mails, 12);
    EXPECT_EQ(plan.sections, 2);
    EXPECT_EQ(plan.areasPerSection, 300);
    EXPECT_EQ(plan.filesPerArea, 4000);
    EXPECT_EQ(plan.uploadFactor, -1);
    EXPECT_EQ(plan.areaListDir, "DATA\\");
    EXPECT_EQ(plan.emailDir, "C:\\MAIL\\");
    // Sections count from 1 on the command line and from 0 in the array, so 3=Door Games lands in
    // element 2.
    EXPECT_EQ(plan.sectionNames[2], "Door Games");
    EXPECT_EQ(plan.configBytes, 100);
    test::unsetEnvironment("MORVALUX_DRIVE_C");

    Command diff;
    ASSERT_TRUE(parseCommand({"diff", "a", "b"}, diff, error)) << error;
    EXPECT_EQ(diff.mode, Mode::Diff);
}

// Command lines refused before anything is written: the options themselves
// and the boards they describe.
const std::vector<std::vector<std::string>> kRefused = {
    {},
    {"a", "b"},
    {"--users", "32768", "out"},
    {"--users", "-1", "out"},
    {"--users", "12x", "out"},
    {"--mails", "40000", "out"},
    {"--sections", "6", "out"},
    {"--deleted-percent", "101", "out"},
    {"--deleted-fraction", "nan", "out"},
    {"--upload-factor", "32768", "out"},
    {"--section-name", "6=Six", "out"},
    {"--section-name", "Six", "out"},
    {"--config-bytes", "5634", "out"},
    {"--colour", "red", "out"},
    {"out", "--seed"},
    {"diff", "a"},
    {"report"},
    {"--email-dir", "Q:\\MAIL\\", "out"},
    {"--users", "3", "--area-list-dir", "q:DATA\\", "out"},
};

TEST(BoardOptions, BadCommandLinesAreRefused) {
    // The rows of kRefused that name drive Q, in upper or lower case, are refused because the
    // drive is unmapped; a mapping from outside would make them valid.
    test::unsetEnvironment("MORVALUX_DRIVE_Q");
    for (const auto& args : kRefused) {
        SCOPED_TRACE(::testing::PrintToString(args));
        // A fresh Command for each row, so that values from an earlier row cannot influence the
        // next.
        Command command;
        std::string error;
        EXPECT_FALSE(parseCommand(args, command, error));
        EXPECT_FALSE(error.empty());
    }
}

using Outcome = test::ProgramRun;

// Takes args by value, so putting the program in front does not alter the caller's list.
Outcome runMakeBoard(const std::string& folder, std::vector<std::string> args) {
    args.insert(args.begin(), MAKE_BOARD);
    return test::runProgram(folder, args);
}

// The program refuses with one line and status 2, and has written nothing:
// no board folder, no file below the drive a folder option names.
TEST(MakeBoard, ARefusedCommandLineWritesNothing) {
    const TempFolder scratch;
    // The program is started in work, and relative folders such as out would appear there. The
    // mapped drive has a folder of its own, so that files written to either place can be told
    // apart.
    scratch.makeFolder("work");
    scratch.makeFolder("drive-c");
    test::setEnvironment("MORVALUX_DRIVE_C", scratch.pathOf("drive-c").c_str());
    test::unsetEnvironment("MORVALUX_DRIVE_Q");
    std::vector<std::vector<std::string>> cases = kRefused;
    // The e-mail folder is on a mapped drive; the area lists' drive is not.
    cases.push_back({"--email-dir", "C:\\MAIL\\", "--area-list-dir", "Q:\\DATA\\", "out"});
    for (const auto& args : cases) {
        SCOPED_TRACE(::testing::PrintToString(args));
        const Outcome outcome = runMakeBoard(scratch.pathOf("work"), args);
        EXPECT_EQ(outcome.exitStatus, 2);
        EXPECT_EQ(outcome.out, "");
        EXPECT_TRUE(outcome.err.starts_with("make-board: ")) << outcome.err;
        // One newline here, together with the one at the end checked next, means exactly one
        // complete line.
        EXPECT_EQ(std::count(outcome.err.begin(), outcome.err.end(), '\n'), 1) << outcome.err;
        EXPECT_TRUE(outcome.err.ends_with("\n")) << outcome.err;
        EXPECT_TRUE(scratch.entries("work").empty());
        // Catches a maker that writes the mail to the mapped drive before it notices that the area
        // lists' drive is missing.
        EXPECT_TRUE(scratch.entries("drive-c").empty());
    }
    // The same program writes a board once the options are good.
    const Outcome made =
        runMakeBoard(scratch.pathOf("work"), {"--users", "3", "--email-dir", "C:\\MAIL\\", "out"});
    // Guards the checks above: if the program could not write here at all, the empty folders would
    // prove nothing.
    EXPECT_EQ(made.exitStatus, 0) << made.err;
    EXPECT_TRUE(scratch.exists("work/out/USERS"));
    EXPECT_TRUE(scratch.exists("drive-c/MAIL/EMAIL"));
    test::unsetEnvironment("MORVALUX_DRIVE_C");
}

} // namespace
} // namespace mvx::board
