// The real boardcheck on a clean board and on boards with one planted fault each: the status, and
// the line each fault must give; boards at the edges of its judgements give exactly their findings.
#include "board_maker.h"
#include "common_lines.h"
#include "program_run.h"
#include "test_board.h"
#include "test_boards.h"

#include "byte_fields.h"
#include "config_record.h"
#include "email_record.h"
#include "file_records.h"
#include "user_record.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <iterator>
#include <unistd.h>

namespace mvx::test {
namespace {

namespace fs = std::filesystem;

// Reads CONFIG.BBS whole, hands the bytes to the edit and writes the result back. The edit may
// change the length as well as the contents: the row that cuts the record to 5300 bytes relies on
// that.
void editConfig(const TempFolder& board, const std::function<void(Bytes&)>& edit) {
    Bytes config = board.read("CONFIG.BBS");
    edit(config);
    board.write("CONFIG.BBS", config);
}

// Goes through editConfig, so everything but the text at this offset is kept. The lambda holds the
// offset and text by reference, which is sound because editConfig calls it before returning and
// does not store it.
void setText(const TempFolder& board, std::size_t offset, const std::string& text) {
    editConfig(board, [&](Bytes& config) { writeCountedString(config, offset, 200, text); });
}

// Lengthens a file with 0x5A bytes behind what it already holds. The count decides the kind of
// change: fewer bytes than a record leave a partial last record, as 100 do behind the 2273-byte
// records of USERS, while exactly one record size adds a whole record.
void append(const TempFolder& board, const std::string& name, std::size_t count) {
    Bytes bytes = board.read(name);
    bytes.resize(bytes.size() + count, 0x5A);
    board.write(name, bytes);
}

// Gives the area's name in double quotes, as the findings print it, read from the board's own list
// so that the expected text follows whatever names the clean board has. DATA/AREADIR.<section>
// must still exist under that name when this is called.
std::string areaName(const TempFolder& board, int section, std::size_t k) {
    return "\"" + areaNameIn(board.read("DATA/AREADIR." + std::to_string(section)), k) + "\"";
}

// Reads USERS afresh at each call, so the facts describe the file as it stands at that moment. A
// plant that changes USERS must therefore ask before or after its change, depending on which state
// it means.
UserFacts users(const TempFolder& board) {
    return userFactsOf(board.read("USERS"));
}

// A board of the packer's own tests, cut after its commit point and its
// first rename: USERINDX.TMP and EMAIL.TMP still to go.
Board halfReplacedBoard() {
    // The mail folder is set to MAIL so that the temporary left behind is MAIL\EMAIL.TMP, beside
    // the clean board's own e-mail file. The expected findings name that path.
    Board packed = randomBoard(3, 6, 10);
    packed.mailFolder = "MAIL";
    return packed;
}

// One row of the table. The plant changes a fresh clean board, then the lines are worked out from
// that changed board, so a row can quote record counts, handles and area names without fixing them
// in the text.
struct Fault {
    using Plant = std::function<void(const TempFolder&)>;
    using Lines = std::function<std::vector<std::string>(const TempFolder&)>;
    // Shown as the trace of a failing row, so it has to tell the rows apart.
    const char* name;
    Plant plant;
    Lines lines; // lines the output must hold, worked out from the planted board
    // Most rows plant something that calls for attention, hence the default of 1. A row whose
    // findings are notes at most, or none, must give 0, and the test then also demands that no
    // warning or error is printed.
    int status = 1;
    std::vector<std::string> unset = {}; // environment variables the run must not see
};

// Builds the table once, at the first call, and returns the same rows afterwards. Building it runs
// no plant: the rows hold functions, which the test calls with the folder of the board in hand.
const std::vector<Fault>& faults() {
    using Lines = std::vector<std::string>;
    // Rows are filled by position: name, plant, lines, status, unset. A row that names variables
    // to unset must therefore spell out its status too, even when it is the default 1.
    static const std::vector<Fault> kTable = {
        {"clean board", [](const TempFolder&) {}, [](const TempFolder&) { return Lines{}; }, 0},
        {"CONFIG.BBS missing", [](const TempFolder& b) { fs::remove(b.pathOf("CONFIG.BBS")); },
         [](const TempFolder&) {
             return Lines{"error CONFIG.BBS -: missing: TOLLSET and SLIMROLL stop with "
                          "\"CONFIG.BBS not found!  Please configure Morvalux\" (status 5)."};
         }},
        {"CONFIG.BBS marked read-only", [](const TempFolder& b) { b.makeReadOnly("CONFIG.BBS"); },
         [](const TempFolder&) {
             // Both tools meet the same refusal, so the reason is written once and must appear
             // word for word behind each tool's name, in two separate findings.
             const std::string why = "CONFIG.BBS cannot be opened for reading and writing "
                                     "(access denied, DOS error 5). CONFIG.BBS is marked "
                                     "read-only (no write permission bit is set), which refuses "
                                     "every user.";
             return Lines{"error CONFIG.BBS -: TOLLSET ends 5: " + why,
                          "error CONFIG.BBS -: SLIMROLL ends 5: " + why};
         }},
        {"CONFIG.BBS cut inside the section names",
         [](const TempFolder& b) { editConfig(b, [](Bytes& config) { config.resize(5300); }); },
         [](const TempFolder&) {
             // 5300 of 5633 bytes leaves out the last 333. The cut spares the name of section 1
             // and reaches the names of sections 2 to 5. It also has a second effect, the skipped
             // section 1, which must be reported as a finding of its own against the area list.
             return Lines{"error CONFIG.BBS -: 5300 bytes, short of one 5633-byte record: the "
                          "tools miss the name of section 2, the name of section 3, the name of "
                          "section 4 and the name of section 5 (zeros and presets stand in); "
                          "SLIMROLL ends at once with status 0 and packs nothing, and TOLLSET "
                          "skips section 1 without a word.",
                          "warning DATA\\AREADIR.1 -: section 1 is skipped without a word: "
                          "TOLLSET counts the short read of CONFIG.BBS as this list's failure."};
         }},
        {"upload factor 0",
         [](const TempFolder& b) {
             // 0 is the nearest value below the lowest one accepted, 1, so this row sits right at
             // the limit.
             editConfig(b, [](Bytes& config) {
                 writeInt16(config, ConfigRecord::kUploadFactorOffset, 0);
             });
         },
         [](const TempFolder&) {
             return Lines{"error CONFIG.BBS -: the upload factor is 0, below 1: TOLLSET refuses "
                          "to cost any file."};
         }},
        {"area-list folder without its backslash",
         [](const TempFolder& b) { setText(b, ConfigRecord::kAreaListDirOffset, "DATA"); },
         [](const TempFolder&) {
             // The folder text and the list name are simply joined: DATA and AREADIR.1 give
             // DATAAREADIR.1. Only sections 1, 2 and 3 are named because the clean board has no
             // lists for sections 4 and 5.
             return Lines{"warning CONFIG.BBS -: the area-list folder \"DATA\" has no trailing "
                          "backslash: the list names run into it (DATAAREADIR.1), and TOLLSET "
                          "skips sections 1, 2 and 3 without a word: their lists stand in "
                          "DATA\\, where it does not look.",
                          "warning DATAAREADIR.1 -: no area list AREADIR.1 to AREADIR.5 is "
                          "found: TOLLSET re-costs no file."};
         }},
        {"area-list folder without its backslash, the lists under the names it makes: a note",
         [](const TempFolder& b) {
             // The same folder text as in the row before, but the three lists are moved to the
             // joined names, DATAAREADIR.1 to DATAAREADIR.3. The tool then finds them all, so the
             // finding drops to a note and the status to 0.
             setText(b, ConfigRecord::kAreaListDirOffset, "DATA");
             for (const char* n : {"1", "2", "3"})
                 fs::rename(b.pathOf(std::string("DATA/AREADIR.") + n),
                            b.pathOf(std::string("DATAAREADIR.") + n));
         },
         [](const TempFolder&) {
             return Lines{"note CONFIG.BBS -: the area-list folder \"DATA\" has no trailing "
                          "backslash: the list names run into it (DATAAREADIR.1): TOLLSET reads "
                          "the lists of sections 1, 2 and 3 under those names."};
         },
         0},
        {"area-list folder without its backslash, one list in the folder",
         [](const TempFolder& b) {
             // Lists 1 and 3 are moved to the joined names and list 2 stays in the folder. That
             // mixes the two rows above: one section left behind is enough for a warning, and the
             // wording must turn to the singular.
             setText(b, ConfigRecord::kAreaListDirOffset, "DATA");
             for (const char* n : {"1", "3"})
                 fs::rename(b.pathOf(std::string("DATA/AREADIR.") + n),
                            b.pathOf(std::string("DATAAREADIR.") + n));
         },
         [](const TempFolder&) {
             return Lines{
                 "warning CONFIG.BBS -: the area-list folder \"DATA\" has no trailing "
                 "backslash: the list names run into it (DATAAREADIR.1), and TOLLSET "
                 "skips section 2 without a word: its list stands in DATA\\, where it does "
                 "not look."};
         }},
        {"area-list folder on an unmapped drive",
         [](const TempFolder& b) { setText(b, ConfigRecord::kAreaListDirOffset, "Q:\\DATA\\"); },
         [](const TempFolder&) {
             // The finding depends on the drive having no mapping. The row therefore lists
             // MORVALUX_DRIVE_Q as unset, so that a value in the environment of whoever runs the
             // tests cannot change the result.
             return Lines{"warning CONFIG.BBS -: the area-list folder \"Q:\\DATA\\\" is on drive "
                          "Q:, which is not mapped (set MORVALUX_DRIVE_Q): TOLLSET finds no area "
                          "list."};
         },
         1,
         {"MORVALUX_DRIVE_Q"}},
        {"area-list folder so long that the list names are cut",
         [](const TempFolder& b) {
             // 71 letters and the backslash make 72 characters. With the 9 of AREADIR.1 that is
             // 81, over the 79 at which names are cut; a folder of 70 would give exactly 79 and
             // still fit.
             setText(b, ConfigRecord::kAreaListDirOffset, std::string(71, 'D') + "\\");
         },
         [](const TempFolder&) {
             return Lines{"warning CONFIG.BBS -: the area-list folder \"" + std::string(71, 'D') +
                          "\\\" is longer than 70 characters: the names of the area lists are "
                          "cut at 79 characters, and TOLLSET looks for the cut names."};
         }},
        {"e-mail folder without its backslash while the folder exists",
         [](const TempFolder& b) { setText(b, ConfigRecord::kEmailDirOffset, "MAIL"); },
         [](const TempFolder&) {
             // MAIL and EMAIL join to MAILEMAIL, and the finding is filed under that joined name,
             // not under the e-mail file that really stands in the folder MAIL.
             return Lines{
                 std::string("error MAILEMAIL -: SLIMROLL ends 2: The EMAIL folder in CONFIG.BBS "
                             "(\"MAIL\") has no trailing backslash: it names MAILEMAIL, "
                             "not the EMAIL in the folder MAIL.")};
         }},
        {"e-mail folder on an unmapped drive, as a board moved from DOS names it",
         [](const TempFolder& b) { setText(b, ConfigRecord::kEmailDirOffset, "C:\\BBS\\"); },
         [](const TempFolder&) {
             return Lines{std::string(
                 "error C:\\BBS\\EMAIL -: SLIMROLL ends 2: EMAIL (C:\\BBS\\EMAIL) is on drive "
                 "C:, which is not mapped (set MORVALUX_DRIVE_C).")};
         },
         1,
         {"MORVALUX_DRIVE_C"}},
        {"e-mail folder text with a trailing space",
         [](const TempFolder& b) { setText(b, ConfigRecord::kEmailDirOffset, "MAIL \\"); },
         [](const TempFolder&) {
             return Lines{std::string(
                 "error MAIL \\EMAIL -: SLIMROLL ends 2: The EMAIL folder in CONFIG.BBS "
                 "(\"MAIL \\\") holds a trailing space, so it is not a DOS "
                 "folder name.")};
         }},
        {"EMAIL marked read-only", [](const TempFolder& b) { b.makeReadOnly("MAIL/EMAIL"); },
         [](const TempFolder&) {
             return Lines{
                 std::string("error MAIL\\EMAIL -: SLIMROLL ends 2: EMAIL (MAIL\\EMAIL) is marked "
                             "read-only, so its mail could not follow the users.")};
         }},
        {"USERS missing", [](const TempFolder& b) { fs::remove(b.pathOf("USERS")); },
         [](const TempFolder&) {
             return Lines{"error USERS -: missing: SLIMROLL and ZEROMARK end at once without a "
                          "word (status 0)."};
         }},
        {"USERS with a partial last record", [](const TempFolder& b) { append(b, "USERS", 100); },
         [](const TempFolder& b) {
             // The record count is read from the lengthened file, so it counts whole records only.
             // The 100 bytes added are less than one 2273-byte record and show up as the remainder
             // in the same line.
             return Lines{"error USERS -: not a whole number of 2273-byte records (" +
                          std::to_string(recordsIn(b.read("USERS"), UserRecord::kSize)) +
                          " records and 100 bytes): SLIMROLL refuses it (status 2), and ZEROMARK "
                          "stops at the partial record with runtime error 100."};
         }},
        {"USERS empty", [](const TempFolder& b) { b.write("USERS", {}); },
         [](const TempFolder&) {
             return Lines{
                 "error USERS -: empty: SLIMROLL refuses it (status 2), and there is no record 0."};
         }},
        {"USERS a symbolic link",
         [](const TempFolder& b) {
             // The file is renamed first to free the name USERS for the link. The link's target is
             // relative, so it is resolved from the board's folder and still leads to the real
             // file although the program is started in \"/\".
             fs::rename(b.pathOf("USERS"), b.pathOf("REAL.USR"));
             fs::create_symlink("REAL.USR", b.pathOf("USERS"));
         },
         [](const TempFolder&) {
             return Lines{"error USERS -: a symbolic link, not a plain file: SLIMROLL and "
                          "ZEROMARK refuse it (status 2) and never open it."};
         }},
        {"USERINDX naming another handle for a user in use",
         [](const TempFolder& b) {
             // Index record k belongs to USERS record k, so the byte offset is k times the index
             // record size. A user in use is taken, and only the handle is replaced. The 35
             // characters with their length byte are the 36 bytes the finding speaks of.
             Bytes index = b.read("USERINDX");
             const std::size_t k = users(b).kept()[1];
             writeCountedString(index, k * UserIndexRecord::kSize, 35, "Somebody Else");
             b.write("USERINDX", index);
         },
         [](const TempFolder& b) {
             // The plant left USERS alone, so asking it again picks the same user k as the plant
             // did.
             const UserFacts facts = users(b);
             const std::size_t k = facts.kept()[1];
             return Lines{"warning USERINDX " + std::to_string(k) +
                          ": lists \"Somebody Else\", but USERS record " + std::to_string(k) +
                          " is \"" + facts.handles[k] +
                          "\" (the first 36 bytes differ): SLIMROLL rebuilds the index."};
         }},
        {"USERINDX a record short",
         [](const TempFolder& b) {
             // Exactly one record is cut off, so the index still holds a whole number of records
             // and only its count disagrees with USERS.
             Bytes index = b.read("USERINDX");
             index.resize(index.size() - UserIndexRecord::kSize);
             b.write("USERINDX", index);
         },
         [](const TempFolder& b) {
             const std::size_t records = recordsIn(b.read("USERS"), UserRecord::kSize);
             return Lines{"warning USERINDX -: " + std::to_string(records - 1) +
                          " records, but USERS has " + std::to_string(records) +
                          ": SLIMROLL rebuilds it from USERS."};
         }},
        {"mail for a deleted user, which packing gives to no user",
         [](const TempFolder& b) {
             // Finds the first deleted slot; its position in the flags is its user number. That
             // number goes into the first mail record, since the offset is used without a record
             // multiple. The search must succeed, so the clean board needs at least one deleted
             // slot.
             const UserFacts facts = users(b);
             const auto deleted = std::find(facts.deleted.begin(), facts.deleted.end(), true);
             Bytes mail = b.read("MAIL/EMAIL");
             writeInt16(mail, EmailRecord::kUserNumberOffset,
                        static_cast<std::int16_t>(deleted - facts.deleted.begin()));
             b.write("MAIL/EMAIL", mail);
         },
         [](const TempFolder& b) {
             const UserFacts facts = users(b);
             const std::size_t d = static_cast<std::size_t>(
                 std::find(facts.deleted.begin(), facts.deleted.end(), true) -
                 facts.deleted.begin());
             // The user who takes over number d once the deleted slots are gone. With slot 3 the
             // first one deleted, the users kept are 1, 2, 4 and so on; packing renumbers them
             // from 1, so the new user 3 is kept()[2], now user 4.
             const std::size_t heir = facts.kept()[d - 1];
             return Lines{"note MAIL\\EMAIL 0: names user " + std::to_string(d) +
                          ", a deleted slot: SLIMROLL gives this mail to no user (0) (after "
                          "packing, user " +
                          std::to_string(d) + " is \"" + facts.handles[heir] + "\", now user " +
                          std::to_string(heir) + ")."};
         },
         0},
        {"EMAIL with a partial last record",
         [](const TempFolder& b) { append(b, "MAIL/EMAIL", 10); },
         [](const TempFolder& b) {
             return Lines{"warning MAIL\\EMAIL -: a partial last record of 10 bytes behind its " +
                          std::to_string(recordsIn(b.read("MAIL/EMAIL"), EmailRecord::kSize)) +
                          " records: SLIMROLL copies it as it is."};
         }},
        {"area list with a partial record",
         [](const TempFolder& b) { append(b, "DATA/AREADIR.2", 50); },
         [](const TempFolder&) {
             // Records count from 0 and areas from 1. Section 2 has three whole records, 0 to 2,
             // for areas 1 to 3, so the 50 extra bytes are record 3 and stand for area 4, whose
             // file list would be AREA4.2.
             return Lines{"warning DATA\\AREADIR.2 3: a partial record of 50 bytes: TOLLSET reads "
                          "it short, shows no row for it, and does not re-cost AREA4.2."};
         }},
        {"file list missing", [](const TempFolder& b) { fs::remove(b.pathOf("AREA2.1")); },
         [](const TempFolder& b) {
             return Lines{"warning AREA2.1 -: missing: TOLLSET skips area 2 (" + areaName(b, 1, 2) +
                          ") of section 1."};
         }},
        {"file list with a partial record: the next area is skipped",
         [](const TempFolder& b) { append(b, "AREA1.1", 7); },
         [](const TempFolder& b) {
             // Two findings from one plant: the partial record itself, and the area after it,
             // whose own files are whole but which is skipped because the earlier short read is
             // counted against it.
             return Lines{"warning AREA1.1 -: a partial last record of 7 bytes behind its 4 "
                          "records: TOLLSET leaves it as it is, but its short read is counted "
                          "against what follows.",
                          "warning AREA2.1 -: area 2 (" + areaName(b, 1, 2) +
                              ") is skipped without a word: TOLLSET counts the partial last "
                              "record of AREA1.1 as this list's failure."};
         }},
        {"a section's last file list with a partial record: the next section is skipped",
         [](const TempFolder& b) { append(b, "AREA3.1", 7); },
         [](const TempFolder&) {
             // AREA3.1 is the last file list of section 1, so no further area is there to take the
             // blame. The short read carries over to the next file opened, the area list of
             // section 2, and costs that whole section.
             return Lines{"warning DATA\\AREADIR.2 -: section 2 is skipped without a word: "
                          "TOLLSET counts the partial last record of AREA3.1 as this list's "
                          "failure."};
         }},
        {"file list marked read-only", [](const TempFolder& b) { b.makeReadOnly("AREA2.3"); },
         [](const TempFolder& b) {
             return Lines{"warning AREA2.3 -: marked read-only: TOLLSET opens it for reading and "
                          "writing, so it skips area 2 (" +
                          areaName(b, 3, 2) + ") of section 3 without a word."};
         }},
        {"a journal that never became whole",
         [](const TempFolder& b) { b.write("SLIMROLL.JNL", patternBytes(10, 4)); },
         [](const TempFolder&) {
             // Ten bytes of pattern are no whole journal, so the finding must say that the old
             // files stand, in contrast to the rows further down with a journal past its commit
             // point.
             return Lines{"warning SLIMROLL.JNL -: never became whole: the interrupted run had "
                          "not reached its commit point, the old files stand, and the next "
                          "SLIMROLL removes it."};
         }},
        {"a leftover temporary",
         [](const TempFolder& b) { b.write("USERS.TMP", patternBytes(9, 5)); },
         [](const TempFolder&) {
             // A temporary with no journal beside it: nothing shows that the commit point was
             // reached, so it is to be removed and not renamed into place.
             return Lines{"warning USERS.TMP -: left by an interrupted SLIMROLL that had not "
                          "reached its commit point: the old files stand, and the next SLIMROLL "
                          "removes it."};
         }},
        {"a replacement cut after its commit point",
         [](const TempFolder& b) { writeHalfReplaced(b, halfReplacedBoard()); },
         [](const TempFolder&) {
             // One finding for the journal and one for each rename still to be done. USERS gets
             // none, since its rename is the one already made.
             return Lines{"warning SLIMROLL.JNL -: an interrupted SLIMROLL passed its commit "
                          "point: the next run finishes its replacement before its prompt.",
                          "warning USERINDX.TMP -: the next SLIMROLL renames it over USERINDX.",
                          "warning MAIL\\EMAIL.TMP -: the next SLIMROLL renames it over "
                          "MAIL\\EMAIL."};
         }},
        {"a replacement cut after its commit point, and mail written since",
         [](const TempFolder& b) {
             // The append must follow the half replacement, because the finding is about a change
             // made after the copy. A whole record is added, so that EMAIL gains no partial record
             // and the change since the copy is what the row tests.
             writeHalfReplaced(b, halfReplacedBoard());
             append(b, "MAIL/EMAIL", EmailRecord::kSize);
         },
         [](const TempFolder&) {
             return Lines{"error SLIMROLL.JNL -: MAIL\\EMAIL changed after the interrupted run "
                          "copied it; replacing it would lose those changes. So the next "
                          "SLIMROLL stops with status 4 and changes nothing; see \"An "
                          "interrupted run\" in " +
                          lines::manualPage("slimroll") + "."};
         }},
        {"USERS and users both present",
         [](const TempFolder& b) { b.write("users", b.read("USERS")); },
         [](const TempFolder&) {
             // The copy has the same contents, so the two names are all that is at issue. This
             // needs a host file system that tells upper from lower case; elsewhere the write
             // would only replace USERS with itself.
             return Lines{"warning USERS -: matches 2 entries without regard to case (USERS and "
                          "users): the tools take USERS and leave the rest."};
         }},
        {"more users than 16-bit user numbers reach",
         [](const TempFolder& b) { fs::resize_file(b.pathOf("USERS"), 32769 * UserRecord::kSize); },
         [](const TempFolder&) {
             // Record 0 is no user, so 32769 records hold 32768 users, one more than the 32767 a
             // signed 16-bit number can reach. resize_file fills the added length with zeros.
             return Lines{"warning USERS -: 32768 users, more than the 32767 that 16-bit user "
                          "numbers reach: EMAIL cannot name the users behind 32767."};
         }},
        {"USERS with a second name, as a snapshot made by cp -al gives it",
         [](const TempFolder& b) { fs::create_hard_link(b.pathOf("USERS"), b.pathOf("SNAP")); },
         [](const TempFolder&) {
             return Lines{"warning USERS -: has 2 names (hard links, as cp -al makes): ZEROMARK, "
                          "which rewrites it in place, refuses to run (status 2). Take snapshots "
                          "with cp -a, not cp -al."};
         }},
        {"a file list with two more names",
         [](const TempFolder& b) {
             // The list is looked up by its board name to get the host path, then linked twice.
             // With its own name that makes 3, which checks that the count is reported and not a
             // fixed 2.
             const std::string list = board::hostPathOnBoard(b.path(), "AREA2.1");
             fs::create_hard_link(list, b.pathOf("SNAP1"));
             fs::create_hard_link(list, b.pathOf("SNAP2"));
         },
         [](const TempFolder&) {
             return Lines{"warning AREA2.1 -: has 3 names (hard links, as cp -al makes): TOLLSET, "
                          "which rewrites it in place, refuses to run (status 2). Take snapshots "
                          "with cp -a, not cp -al."};
         }},
        {"USERINDX and EMAIL with second names: replaced by renames, nothing to say",
         [](const TempFolder& b) {
             // A second name matters only for a file rewritten in place. These two are replaced by
             // renames, which leave the other name with the old contents, so the row expects no
             // line and status 0.
             fs::create_hard_link(b.pathOf("USERINDX"), b.pathOf("SNAP1"));
             fs::create_hard_link(board::hostPathOnBoard(b.path(), "MAIL\\EMAIL"),
                                  b.pathOf("SNAP2"));
         },
         [](const TempFolder&) { return Lines{}; }, 0},
        {"a file list no area list names: a note only",
         [](const TempFolder& b) { b.write("AREA9.1", patternBytes(FileRecord::kSize, 6)); },
         [](const TempFolder&) {
             return Lines{"note AREA9.1 -: no record of its area list names it: TOLLSET never "
                          "re-costs it."};
         },
         0},
    };
    return kTable;
}

// Tells the findings that make the status 1 from mere notes. The space after each word is part of
// the test, so only a line whose first word is exactly warning or error counts.
bool raisesAttention(const std::string& line) {
    return line.starts_with("warning ") || line.starts_with("error ");
}

// Looks for each expected line as a whole line of the output, but lets other lines pass: a board
// has further notes of its own. Findings too many are caught by the edge test below, which
// compares complete sets.
TEST(PlantedFaults, EachFaultGivesItsLineAndTheCleanBoardNone) {
    for (const Fault& fault : faults()) {
        SCOPED_TRACE(fault.name);
        // A new folder for each row, removed at the end of the pass, so that no plant can reach
        // the next row.
        TempFolder board;
        makeCleanBoard(board.path());
        fault.plant(board);
        // Started in \"/\" with the board given as an argument, so files are found only if the
        // program goes by that path and not by the current folder.
        const ProgramRun run =
            runProgram("/", {BOARDCHECK_PROGRAM, "-v", board.path()}, plainLocale(fault.unset));
        // These are EXPECT checks, so a failing row is reported and the rows after it still run.
        EXPECT_EQ(run.exitStatus, fault.status) << run.out << run.err;
        EXPECT_EQ(run.err, "");
        const std::vector<std::string> lines = linesOf(run.out);
        for (const std::string& expected : fault.lines(board))
            EXPECT_NE(std::find(lines.begin(), lines.end(), expected), lines.end())
                << "missing: " << expected << "\n"
                << run.out.substr(0, 8000);
        // Ties the status to the findings: status 0 must come with no warning or error, and any
        // other status with at least one, even if a row's own list of lines is empty.
        const auto attention = std::count_if(lines.begin(), lines.end(), raisesAttention);
        if (fault.status == 0)
            EXPECT_EQ(attention, 0) << run.out;
        else
            EXPECT_GT(attention, 0);
    }
}

// The per-record costs TOLLSET would set are left out: the board-diff tests
// hold them against TOLLSET's own run.
bool isCostNote(const std::string& line) {
    // Both conditions are needed. Other notes also start with a file list's name, such as the one
    // for a list that no record names, and those must stay in the comparison.
    return line.starts_with("note AREA") && line.find(", TOLLSET would set ") != std::string::npos;
}

// Every finding but the cost notes that boardcheck gives for the clean board
// as it stands after a change to its USERS or EMAIL, worked out from the
// files: the area-list folder, the deleted slots, the index's length, the
// mail's numbers (none for a deleted slot here), the two sections with no list.
std::vector<std::string> cleanBoardFindings(const TempFolder& board) {
    // The host path is part of the line, so it is built from the temporary folder of this very
    // board.
    std::vector<std::string> lines{"note CONFIG.BBS -: the area lists are looked for in DATA\\ (on "
                                   "this host '" +
                                   board.pathOf("DATA") + "')."};
    const UserFacts facts = users(board);
    // Counts all records, with record 0, which is no user. The number of users is therefore
    // records - 1, and valid user numbers run from 1 to records - 1.
    const std::size_t records = facts.deleted.size();
    const std::vector<std::size_t> kept = facts.kept();
    std::vector<std::size_t> deleted;
    for (std::size_t k = 1; k < records; ++k)
        if (facts.deleted[k])
            deleted.push_back(k);
    // Counts the users whose number will drop. With slot 3 deleted and 1, 2, 4 and 5 kept, that is
    // 2. It reads deleted.front(), so the board must have at least one deleted slot, as the clean
    // board does.
    const auto behind =
        std::count_if(kept.begin(), kept.end(), [&](std::size_t k) { return k > deleted.front(); });
    lines.push_back("note USERS -: " + std::to_string(deleted.size()) + " of " +
                    std::to_string(records - 1) +
                    " users are deleted slots: SLIMROLL drops them, and the " +
                    std::to_string(behind) + " users behind the first one get lower numbers.");
    // 32768 records make 32767 users and give no line; 32769 records make 32768 and give it. The
    // two large boards below stand on either side of this limit.
    if (records - 1 > 32767)
        lines.push_back("warning USERS -: " + std::to_string(records - 1) +
                        " users, more than the 32767 that 16-bit user numbers reach: EMAIL "
                        "cannot name the users behind 32767.");
    for (std::size_t k : deleted)
        lines.push_back("note USERS " + std::to_string(k) + ": a deleted slot: SLIMROLL drops it.");
    // Lengthening USERS leaves USERINDX as it was, so both large boards also earn this warning. It
    // is why the one with 32767 users, though within the limit, still ends with status 1.
    const std::size_t indexRecords = recordsIn(board.read("USERINDX"), UserIndexRecord::kSize);
    if (indexRecords != records)
        lines.push_back("warning USERINDX -: " + std::to_string(indexRecords) +
                        " records, but USERS has " + std::to_string(records) +
                        ": SLIMROLL rebuilds it from USERS.");
    lines.push_back("note MAIL\\EMAIL -: the e-mail file (on this host '" +
                    board.pathOf("MAIL/EMAIL") + "').");
    const Bytes mail = board.read("MAIL/EMAIL");
    const std::size_t mails = recordsIn(mail, EmailRecord::kSize);
    std::size_t live = 0;
    std::size_t nobody = 0;
    for (std::size_t r = 0; r < mails; ++r) {
        const std::int16_t number =
            readInt16(mail, r * EmailRecord::kSize + EmailRecord::kUserNumberOffset);
        // The sign is tested before the cast: -1 turned into an unsigned size would be huge. The
        // range is 1 to records - 1, so 0, negative numbers and a number equal to the record count
        // all fall through to the count for no user.
        if (number > 0 && static_cast<std::size_t>(number) < records) {
            // The summary line below states 0 for deleted slots as a fixed text. This check guards
            // that assumption, so that a board breaking it is reported here and not only as a
            // puzzling mismatch of lines.
            EXPECT_FALSE(facts.deleted[static_cast<std::size_t>(number)])
                << "these boards hold no mail for a deleted slot";
            ++live;
            continue;
        }
        ++nobody;
        lines.push_back("note MAIL\\EMAIL " + std::to_string(r) + ": names user " +
                        std::to_string(number) +
                        ", which is no user: SLIMROLL leaves the number as it is.");
    }
    lines.push_back(
        "note MAIL\\EMAIL -: " + std::to_string(mails) + " records: " + std::to_string(live) +
        " for users in use, 0 for deleted slots, " + std::to_string(nobody) + " for no user.");
    for (const char* section : {"4", "5"})
        lines.push_back(std::string("note DATA\\AREADIR.") + section +
                        " -: missing: TOLLSET skips section " + section + ".");
    return lines;
}

// Sets the user numbers of the first records, one for each number given, and leaves the records
// behind them as they were. EMAIL must already hold at least that many records, since the file is
// not lengthened.
void setMailNumbers(const TempFolder& board, const std::vector<std::int16_t>& numbers) {
    Bytes mail = board.read("MAIL/EMAIL");
    for (std::size_t r = 0; r < numbers.size(); ++r)
        writeInt16(mail, r * EmailRecord::kSize + EmailRecord::kUserNumberOffset, numbers[r]);
    board.write("MAIL/EMAIL", mail);
}

// Boards at the edges of boardcheck's judgements: its findings must be these
// and no others, so that a finding given too soon, too late or twice shows.
TEST(PlantedFaults, BoardsAtTheEdgesGiveExactlyTheirFindings) {
    struct Case {
        const char* name;
        Fault::Plant plant;
        std::vector<std::string> more; // beside the clean board's findings
        int status;
    };
    // The further findings are listed only where the change is not already seen by
    // cleanBoardFindings. The large boards and the mail numbers are worked out there from the
    // files, so their lists are empty.
    const Case cases[] = {
        {"clean board: every listed file list is listed", [](const TempFolder&) {}, {}, 0},
        {"32767 users, as many as 16-bit user numbers reach",
         [](const TempFolder& b) { fs::resize_file(b.pathOf("USERS"), 32768 * UserRecord::kSize); },
         {},
         1},
        {"32768 users, one past",
         [](const TempFolder& b) { fs::resize_file(b.pathOf("USERS"), 32769 * UserRecord::kSize); },
         {},
         1},
        {"mail for user 0, -1, one past the last record and the last record in use",
         [](const TempFolder& b) {
             // The flags hold one entry per record, so their count is the first number past the
             // last record. Of the five numbers, 0, -1 and that one name no user; the last user
             // kept and user 1 are in use, which checks both ends of the valid range.
             const UserFacts facts = users(b);
             setMailNumbers(b, {0, -1, static_cast<std::int16_t>(facts.deleted.size()),
                                static_cast<std::int16_t>(facts.kept().back()), 1});
         },
         {},
         0},
        {"a file list past the last listed area, and one of area 0",
         [](const TempFolder& b) {
             // Section 1 lists areas 1 to 3, so area 4 is the first one past its end, and area 0
             // lies just before the first area of section 2. Both must be seen as unlisted.
             b.write("AREA4.1", patternBytes(FileRecord::kSize, 6));
             b.write("AREA0.2", patternBytes(FileRecord::kSize, 7));
         },
         {"note AREA0.2 -: no record of its area list names it: TOLLSET never re-costs it.",
          "note AREA4.1 -: no record of its area list names it: TOLLSET never re-costs it."},
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder board;
        makeCleanBoard(board.path());
        c.plant(board);
        const ProgramRun run =
            runProgram("/", {BOARDCHECK_PROGRAM, "-v", board.path()}, plainLocale());
        EXPECT_EQ(run.exitStatus, c.status) << run.err;
        EXPECT_EQ(run.err, "");
        std::vector<std::string> lines = linesOf(run.out);
        // Stops the test here when nothing was printed, because pop_back on an empty vector is
        // undefined.
        ASSERT_FALSE(lines.empty());
        lines.pop_back(); // the verdict, which the program tests read
        std::vector<std::string> found;
        for (const std::string& line : lines)
            if (!isCostNote(line))
                found.push_back(line);
        // Worked out after the plant and while the folder still exists, since it reads USERS,
        // USERINDX and EMAIL of the changed board.
        std::vector<std::string> expected = cleanBoardFindings(board);
        expected.insert(expected.end(), c.more.begin(), c.more.end());
        // set_difference needs both ranges sorted. Sorting also means that the order in which the
        // findings are printed is not checked.
        std::sort(found.begin(), found.end());
        std::sort(expected.begin(), expected.end());
        // set_difference counts repeats: a line found twice but expected once leaves one copy in
        // extra. That is how a finding given twice shows, which a plain search for each line would
        // miss.
        std::vector<std::string> extra;
        std::vector<std::string> missing;
        std::set_difference(found.begin(), found.end(), expected.begin(), expected.end(),
                            std::back_inserter(extra));
        std::set_difference(expected.begin(), expected.end(), found.begin(), found.end(),
                            std::back_inserter(missing));
        // Shows at most ten lines of a difference. On a board with over 32000 users a mistake can
        // touch a line for every record, so the full count is printed beside this sample.
        const auto some = [](const std::vector<std::string>& listed) {
            std::string text;
            for (std::size_t i = 0; i < listed.size() && i < 10; ++i)
                text += "  " + listed[i] + "\n";
            return text;
        };
        EXPECT_TRUE(extra.empty()) << extra.size() << " findings not expected:\n" << some(extra);
        EXPECT_TRUE(missing.empty()) << missing.size() << " findings missing:\n" << some(missing);
    }
}

} // namespace
} // namespace mvx::test
