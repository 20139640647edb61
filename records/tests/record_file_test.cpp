// RecordFile on real files on either host: every operation and code, one system request per
// transfer, the seam.
#include "record_file_test.h"
#include "dos_error.h"
#include "file_entries.h"
#include "folder_names.h"

#include <algorithm>
#include <fstream>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace mvx {
namespace {

using sys::Call;
using test::Bytes;
using test::kSize;
using test::patternBytes;
using test::RecordFileTest;
using test::slice;

// A failure of the device itself, as fault plans name it on either host.
const sys::HostError kIoError = sys::errorFromName("EIO");

// Runs each of the six operations on a file in both not-open states, Unnamed and Closed, and
// expects the same result: code 103, no system request and an unchanged state. The zero request
// count shows that the state is tested before the system is asked anything.
TEST_F(RecordFileTest, OperationsOnAFileNotOpenLatch103AndCallNothing) {
    struct Case {
        const char* operation;
        // The two queries check their own answers inside the lambda, because the loop below sees
        // just the status, the state and the buffer.
        std::function<void(RecordFile&, Bytes&)> run;
    };
    const std::vector<Case> cases = {
        {"seek", [](RecordFile& f, Bytes&) { f.seek(1); }},
        {"readRecord", [](RecordFile& f, Bytes& b) { f.readRecord(b); }},
        {"writeRecord", [](RecordFile& f, Bytes& b) { f.writeRecord(b); }},
        {"atEnd", [](RecordFile& f, Bytes&) { EXPECT_FALSE(f.atEnd()); }},
        {"sizeInRecords", [](RecordFile& f, Bytes&) { EXPECT_EQ(f.sizeInRecords(), 0u); }},
        {"close", [](RecordFile& f, Bytes&) { f.close(); }},
    };
    folder.write("DATA", patternBytes(30, 1));
    for (const bool named : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.operation) + (named ? " on Closed" : " on Unnamed"));
            RecordFile f;
            if (named)
                f.setName("DATA");
            // The 0xEE fill is a marker: a refused read that cleared or partly filled the buffer
            // would show in the comparison below.
            Bytes b(kSize, 0xEE);
            // Reset after setName and right before the run, so that the count covers this one
            // operation.
            sys::resetCallCounts();
            c.run(f, b);
            EXPECT_EQ(takeIoStatus(), dos::kNotOpen);
            EXPECT_EQ(sys::callCount(), 0u);
            EXPECT_EQ(b, Bytes(kSize, 0xEE));
            EXPECT_EQ(f.state(), named ? RecordFile::State::Closed : RecordFile::State::Unnamed);
        }
    }
    // The Closed half of the runs names a file that really exists, so a write that slipped through
    // would have changed these 30 bytes.
    EXPECT_EQ(folder.read("DATA"), patternBytes(30, 1));
}

// The status is taken after each call, so the second 102 must come from create and cannot be left
// over from openExisting. A failed opening leaves the file Unnamed.
TEST_F(RecordFileTest, OpeningAFileNeverNamedLatches102) {
    RecordFile f;
    f.openExisting(kSize);
    EXPECT_EQ(takeIoStatus(), dos::kNeverNamed);
    f.create(kSize);
    EXPECT_EQ(takeIoStatus(), dos::kNeverNamed);
    EXPECT_EQ(f.state(), RecordFile::State::Unnamed);
    EXPECT_EQ(sys::callCount(), 0u);
}

// A code is latched beforehand because a clean status could not show whether setName clears it.
// The folder NOWHERE does not exist, and the name is still kept as given: a bad path shows up when
// the file is opened.
TEST_F(RecordFileTest, SetNameTouchesNeitherDiskNorStatus) {
    latchIoStatus(dos::kFileNotFound);
    file.setName("NOWHERE\\NOFILE");
    EXPECT_EQ(file.state(), RecordFile::State::Closed);
    EXPECT_EQ(file.name(), "NOWHERE\\NOFILE");
    EXPECT_EQ(sys::callCount(), 0u);
    EXPECT_EQ(takeIoStatus(), dos::kFileNotFound);
}

TEST_F(RecordFileTest, EachTransferIsOneSystemRequestAndReachesTheDiskAtOnce) {
    openData();
    // Reads: one positioned read each, no stat, the records in order.
    for (std::size_t r = 0; r < 3; ++r) {
        file.readRecord(buffer);
        EXPECT_EQ(buffer, slice(contents, r * kSize, kSize));
        // The position is counted in bytes, not records: after the first read it is kSize, after
        // the third 3 * kSize.
        EXPECT_EQ(file.position(), (r + 1) * kSize);
    }
    EXPECT_EQ(sys::callCount(Call::Read), 3u);
    // The total equals the number of reads, which rules out a hidden seek or size request beside
    // them.
    EXPECT_EQ(sys::callCount(), 3u);

    // A seek is the layer's own business; a write over record 1 is one
    // request, in the file before close.
    sys::resetCallCounts();
    file.seek(1);
    EXPECT_EQ(sys::callCount(), 0u);
    EXPECT_EQ(file.position(), kSize);
    const Bytes record = patternBytes(kSize, 99);
    file.writeRecord(record);
    EXPECT_EQ(sys::callCount(Call::Write), 1u);
    EXPECT_EQ(sys::callCount(), 1u);
    // The folder helper reads the file by name while the RecordFile is still open, so a record
    // held back in a buffer until close would be missing here.
    EXPECT_EQ(slice(folder.read("DATA"), kSize, kSize), record);
    // The position advanced by one record: the next read delivers record 2.
    file.readRecord(buffer);
    EXPECT_EQ(buffer, slice(contents, 2 * kSize, kSize));
    EXPECT_EQ(takeIoStatus(), 0);
}

// Each query costs exactly one FileSize request and no answer is kept between calls. That is what
// lets the count follow records added by another writer; a remembered size would fail the last
// part of this test.
TEST_F(RecordFileTest, SizeAndEndAreAskedOfTheSystemEachTime) {
    openData();
    EXPECT_EQ(file.sizeInRecords(), 3u);
    EXPECT_EQ(sys::callCount(Call::FileSize), 1u);
    EXPECT_EQ(sys::callCount(), 1u);
    sys::resetCallCounts();
    EXPECT_FALSE(file.atEnd());
    EXPECT_EQ(sys::callCount(Call::FileSize), 1u);
    EXPECT_EQ(sys::callCount(), 1u);

    // A record appended through the file is counted at once.
    file.seek(3);
    // Position 3 * kSize equals the size of three records, so this is the end although nothing has
    // been read.
    EXPECT_TRUE(file.atEnd());
    file.writeRecord(patternBytes(kSize, 4));
    EXPECT_EQ(file.sizeInRecords(), 4u);
    // The write moved both sides: the position and the size are now 4 * kSize.
    EXPECT_TRUE(file.atEnd());

    // So is one appended behind the layer's back.
    {
        // The stream lives in its own block, so its destructor flushes and closes it before the
        // size is asked again.
        std::ofstream other("DATA", std::ios::binary | std::ios::app);
        other.write(reinterpret_cast<const char*>(contents.data()), kSize);
        ASSERT_TRUE(other.good());
    }
    EXPECT_EQ(file.sizeInRecords(), 5u);
    // The position stayed at 4 * kSize while the file grew to 5 * kSize, so one record is left to
    // read.
    EXPECT_FALSE(file.atEnd());
    EXPECT_EQ(takeIoStatus(), 0);
}

// Asking for the end or the size of an empty file is no error, but reading from it is: no byte
// arrives, the short read code is latched and the buffer keeps its fill.
TEST_F(RecordFileTest, EmptyFileIsAtEndAndReadsShort) {
    folder.write("EMPTY", {});
    file.setName("EMPTY");
    file.openExisting(kSize);
    EXPECT_EQ(takeIoStatus(), 0);
    EXPECT_TRUE(file.atEnd());
    EXPECT_EQ(file.sizeInRecords(), 0u);
    EXPECT_EQ(takeIoStatus(), 0);
    file.readRecord(buffer);
    EXPECT_EQ(takeIoStatus(), dos::kShortRead);
    EXPECT_EQ(buffer, Bytes(kSize, 0xEE));
}

TEST_F(RecordFileTest, PartialLastRecordIsNotTheEndAndReadsShort) {
    constexpr std::uint16_t kBig = 1000;
    // Three records of 1000 bytes and a tail of 100 make 3100 bytes. The record count rounds down
    // to 3, yet position 3000 is still before the end, so a loop driven by atEnd meets the tail
    // and one driven by the count does not.
    const Bytes data = patternBytes(3 * kBig + 100, 5);
    folder.write("DATA", data);
    file.setName("DATA");
    file.openExisting(kBig);
    EXPECT_EQ(file.sizeInRecords(), 3u);
    file.seek(3);
    EXPECT_FALSE(file.atEnd());
    EXPECT_EQ(takeIoStatus(), 0);
    Bytes big(kBig, 0xEE);
    file.readRecord(big);
    EXPECT_EQ(takeIoStatus(), dos::kShortRead);
    EXPECT_EQ(slice(big, 0, 100), slice(data, 3 * kBig, 100));
    // A short read delivers what there is, here 100 bytes, and leaves the other 900 bytes of the
    // caller's buffer alone instead of filling them with zeros.
    EXPECT_EQ(slice(big, 100, kBig - 100), Bytes(kBig - 100, 0xEE));
    // The short read still moved the position past the tail, so a caller that loops until atEnd
    // comes to a stop.
    EXPECT_TRUE(file.atEnd());
    EXPECT_EQ(takeIoStatus(), 0);
}

TEST_F(RecordFileTest, SeekBeyondTheEndReadsShortAndWritingGrowsTheFile) {
    openData();
    file.seek(10);
    EXPECT_EQ(takeIoStatus(), 0);
    // At the end means at or beyond it: position 10 * kSize is well past the 3 * kSize bytes of
    // the file and still answers true.
    EXPECT_TRUE(file.atEnd());
    file.readRecord(buffer);
    EXPECT_EQ(takeIoStatus(), dos::kShortRead);
    EXPECT_EQ(buffer, Bytes(kSize, 0xEE));

    const Bytes record = patternBytes(kSize, 8);
    // Seeks again so that the target of the write does not depend on what the short read did to
    // the position.
    file.seek(10);
    file.writeRecord(record);
    EXPECT_EQ(takeIoStatus(), 0);
    EXPECT_EQ(file.sizeInRecords(), 11u);
    const Bytes after = folder.read("DATA");
    // Writing record 10 makes it the last of 11, numbered from 0. Records 3 to 9 now exist without
    // having been written, and the test makes no claim about their bytes.
    ASSERT_EQ(after.size(), 11u * kSize);
    EXPECT_EQ(slice(after, 0, 3 * kSize), contents);
    EXPECT_EQ(slice(after, 10 * kSize, kSize), record);
}

TEST_F(RecordFileTest, SeekMakesNoRequestAndRefusesPositionsNoFileHas) {
    openData();
    struct Case {
        std::int64_t record;
        std::uint16_t code;
        std::uint64_t position; // after the seek, from position 2 x kSize
    };
    // A record is allowed when its byte position still fits a signed 64-bit number, so kLargest /
    // kSize is the last good one. With records of 1000 bytes that would be 9223372036854775; the
    // next would start at 9223372036854776000, above the limit of 9223372036854775807. Testing the
    // product after multiplying would be too late, as it would already have overflowed.
    constexpr std::int64_t kLargest = std::numeric_limits<std::int64_t>::max();
    const Case cases[] = {
        {0, 0, 0},
        {3, 0, 3 * kSize},
        {kLargest / kSize, 0, static_cast<std::uint64_t>(kLargest / kSize) * kSize},
        {kLargest / kSize + 1, dos::kSeekError, 2 * kSize},
        {kLargest, dos::kSeekError, 2 * kSize},
        {-1, dos::kSeekError, 2 * kSize},
        {std::numeric_limits<std::int64_t>::min(), dos::kSeekError, 2 * kSize},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.record);
        // Every case starts from position 2 * kSize, so a refused seek is seen to keep the old
        // position rather than fall back to 0.
        file.seek(2);
        sys::resetCallCounts();
        file.seek(c.record);
        EXPECT_EQ(sys::callCount(), 0u);
        EXPECT_EQ(takeIoStatus(), c.code);
        EXPECT_EQ(file.position(), c.position);
    }
    // A position far beyond any data reads short and leaves the buffer as it was.
    file.seek(std::int64_t{1} << 40);
    file.readRecord(buffer);
    EXPECT_EQ(takeIoStatus(), dos::kShortRead);
    EXPECT_EQ(buffer, Bytes(kSize, 0xEE));
}

// The code of the failed opening is deliberately not taken, so it is still latched when the read
// fails. The read's 103 then replaces it, and a caller that checks the status late learns of the
// read, not of the missing file.
TEST_F(RecordFileTest, MissingFileLatches2AndAFollowingReadReplacesItWith103) {
    file.setName("MISSING");
    file.openExisting(kSize);
    EXPECT_EQ(file.state(), RecordFile::State::Closed);
    // Opening an existing file must not create one as a side effect.
    EXPECT_FALSE(folder.exists("MISSING"));
    file.readRecord(buffer);
    EXPECT_EQ(takeIoStatus(), dos::kNotOpen);
    // Taking the status clears it, so the second take gives 0.
    EXPECT_EQ(takeIoStatus(), 0);
    file.setName("NODIR\\MISSING");
    file.openExisting(kSize);
    // A missing folder has its own code, apart from that of a missing file, and create gives it
    // too because it makes no folders.
    EXPECT_EQ(takeIoStatus(), dos::kPathNotFound);
    file.create(kSize);
    EXPECT_EQ(takeIoStatus(), dos::kPathNotFound);
}

TEST_F(RecordFileTest, LatchedStatusKeepsTheFirstUntilTakenAndTheLatestFailureWins) {
    openData();
    file.seek(3);
    file.readRecord(buffer); // 100
    file.seek(0);
    file.readRecord(buffer); // succeeds, carried out though a code is latched
    EXPECT_EQ(buffer, slice(contents, 0, kSize));
    // Reads the latch directly, which leaves it set, where takeIoStatus would clear it. The
    // successful read before it did not wipe the 100.
    EXPECT_EQ(IoStatus, dos::kShortRead);
    // The latch is shared by all files: the failure of this second object replaces the code left
    // by the first.
    RecordFile other;
    other.setName("MISSING");
    other.openExisting(kSize); // 2 replaces 100
    EXPECT_EQ(takeIoStatus(), dos::kFileNotFound);
    EXPECT_EQ(takeIoStatus(), 0);
}

TEST_F(RecordFileTest, CreateCutsAnExistingFileAndOpeningAnOpenFileClosesItFirst) {
    openData();
    file.seek(2);
    // Called on an open file, create first gives back the old handle, hence the one Close request,
    // and then cuts the file to nothing and starts at position 0.
    file.create(kSize);
    EXPECT_EQ(takeIoStatus(), 0);
    EXPECT_EQ(sys::callCount(Call::Close), 1u);
    EXPECT_EQ(file.state(), RecordFile::State::Open);
    EXPECT_TRUE(folder.read("DATA").empty());
    EXPECT_TRUE(file.atEnd());
    file.writeRecord(contents); // the first kSize bytes only
    // Opening again needs no new setName, as the name outlives the opening. Without the close that
    // comes first, the old handle would be lost.
    file.openExisting(kSize);
    EXPECT_EQ(sys::callCount(Call::Close), 2u);
    file.readRecord(buffer); // the position is 0 again
    EXPECT_EQ(buffer, slice(contents, 0, kSize));
    EXPECT_EQ(folder.read("DATA"), slice(contents, 0, kSize));
    EXPECT_EQ(takeIoStatus(), 0);
}

TEST_F(RecordFileTest, CloseReleasesOnceAndASecondCloseLatches103) {
    openData();
    file.close();
    EXPECT_EQ(takeIoStatus(), 0);
    EXPECT_EQ(file.state(), RecordFile::State::Closed);
    EXPECT_EQ(sys::callCount(Call::Close), 1u);
    file.close();
    EXPECT_EQ(takeIoStatus(), dos::kNotOpen);
    // The count stays at 1: the second close is refused before the system is asked. Closing a
    // handle twice could hit another file that has been given the same handle since.
    EXPECT_EQ(sys::callCount(Call::Close), 1u);
    EXPECT_EQ(file.state(), RecordFile::State::Closed);
    EXPECT_EQ(folder.read("DATA"), contents);
}

// Root may write anything; a file without write bits is refused all the same.
TEST_F(RecordFileTest, ReadOnlyFilesAndFoldersAreRefusedWith5EvenForRoot) {
    const Bytes data = patternBytes(25, 6);
    folder.write("LOCKED", data);
    folder.makeReadOnly("LOCKED");
    folder.makeFolder("FOLDER");
    struct Case {
        const char* name;
        const char* operation;
    };
    // The names differ in case from the entries on disk, so each refusal also shows that the entry
    // was found. A failed lookup would give a not found code instead of 5, and create would have
    // made a second file beside LOCKED.
    for (const Case c :
         {Case{"locked", "openExisting"}, Case{"LOCKED", "create"}, Case{"locked", "erase"},
          Case{"folder", "openExisting"}, Case{"Folder", "create"}, Case{"FOLDER", "erase"},
          Case{"FOLDER\\", "openExisting"}}) {
        SCOPED_TRACE(std::string(c.operation) + " " + c.name);
        RecordFile f;
        f.setName(c.name);
        const std::string operation = c.operation;
        if (operation == "openExisting")
            f.openExisting(kSize);
        else if (operation == "create")
            f.create(kSize);
        else
            f.erase();
        EXPECT_EQ(takeIoStatus(), dos::kAccessDenied);
        EXPECT_EQ(f.state(), RecordFile::State::Closed);
    }
    // Create must be refused before it cuts anything, so LOCKED still has its 25 bytes, and
    // neither erase has removed an entry.
    EXPECT_EQ(folder.read("LOCKED"), data);
    EXPECT_EQ(folder.entries(), (std::vector<std::string>{"FOLDER", "LOCKED"}));
}

TEST_F(RecordFileTest, EraseRemovesTheFileFoundByItsDosName) {
    folder.write("Users", patternBytes(5, 1));
    // The lookup ignores case and drops the trailing dot, so this name finds the entry Users on a
    // host that tells case apart as well.
    file.setName("users.");
    file.erase();
    EXPECT_EQ(takeIoStatus(), 0);
    EXPECT_FALSE(folder.exists("Users"));
    // The name stays set after the erase, so the same call can be repeated; it now finds nothing.
    file.erase();
    EXPECT_EQ(takeIoStatus(), dos::kFileNotFound);
    file.setName("NODIR\\USERS");
    file.erase();
    EXPECT_EQ(takeIoStatus(), dos::kPathNotFound);
}

TEST_F(RecordFileTest, RenameOntoAnExistingNameInAnyCaseChangesNothing) {
    const Bytes a = patternBytes(7, 1);
    const Bytes b = patternBytes(9, 2);
    folder.write("USERS.TMP", a);
    folder.write("users", b);
    file.setName("USERS.TMP");
    // Three targets are spellings of the existing entry users, and the last is the file's own
    // name. On a host that tells case apart a plain rename to USERS would succeed and leave two
    // entries that are one name to DOS, so the target must be looked up without regard to case
    // first.
    for (const char* target : {"USERS", "users.", "Users", "USERS.TMP"}) {
        SCOPED_TRACE(target);
        file.renameTo(target);
        EXPECT_EQ(takeIoStatus(), dos::kAccessDenied);
        // A refused rename keeps the old name, so the object still refers to the file that is on
        // disk.
        EXPECT_EQ(file.name(), "USERS.TMP");
    }
    EXPECT_EQ(folder.entries(), (std::vector<std::string>{"USERS.TMP", "users"}));
    EXPECT_EQ(folder.read("USERS.TMP"), a);
    EXPECT_EQ(folder.read("users"), b);
}

TEST_F(RecordFileTest, RenameGivesANewNameInUpperCaseAndMovesBetweenFolders) {
    folder.makeFolder("old");
    const Bytes data = patternBytes(7, 1);
    folder.write("users.tmp", data);
    file.setName("users.tmp");
    // The existing folder is found without regard to case and keeps its spelling, old. The new
    // entry is written as USERS, in upper case and without the dot, while name() gives back the
    // text as the caller passed it.
    file.renameTo("Old\\users.");
    EXPECT_EQ(takeIoStatus(), 0);
    EXPECT_EQ(file.name(), "Old\\users.");
    EXPECT_EQ(folder.entries("old"), std::vector<std::string>{"USERS"});
    EXPECT_EQ(folder.read("old/USERS"), data);
    // Nothing but the folder is left here, so the file was moved and not copied.
    EXPECT_EQ(folder.entries(), std::vector<std::string>{"old"});

    file.renameTo("NODIR\\USERS");
    EXPECT_EQ(takeIoStatus(), dos::kPathNotFound);
    RecordFile missing;
    missing.setName("MISSING");
    missing.renameTo("OTHER");
    EXPECT_EQ(takeIoStatus(), dos::kFileNotFound);
    EXPECT_EQ(missing.name(), "MISSING");
    EXPECT_EQ(folder.read("old/USERS"), data);
}

TEST_F(RecordFileTest, RenameAcrossDrivesLatches17) {
    folder.makeFolder("c");
    folder.makeFolder("d");
    folder.write("c/USERS", patternBytes(3, 1));
    // Each drive letter is mapped to a folder through an environment variable. Both folders lie in
    // the same test folder, so it is the differing letters that bring code 17, not a limit of the
    // disk.
    test::setEnvironment("MORVALUX_DRIVE_C", folder.pathOf("c").c_str());
    test::setEnvironment("MORVALUX_DRIVE_D", folder.pathOf("d").c_str());
    file.setName("C:\\USERS");
    file.renameTo("D:\\USERS");
    EXPECT_EQ(takeIoStatus(), dos::kNotSameDevice);
    EXPECT_EQ(file.name(), "C:\\USERS");
    // The lower case letter names the same drive as the upper case one, so this rename is allowed.
    file.renameTo("c:\\USERS.OLD");
    EXPECT_EQ(takeIoStatus(), 0);
    EXPECT_TRUE(folder.exists("c/USERS.OLD"));
    // The environment belongs to the whole process, so the mappings are removed before other tests
    // resolve their names.
    test::unsetEnvironment("MORVALUX_DRIVE_C");
    test::unsetEnvironment("MORVALUX_DRIVE_D");
}

TEST_F(RecordFileTest, NamesAreCutAt79Characters) {
    // 75 letters and the four characters of .DAT make exactly 79, so the six characters of IGNORE
    // are what the cut takes away.
    const std::string name79 = std::string(75, 'A') + ".DAT";
    const std::string name85 = name79 + "IGNORE";
    ASSERT_EQ(name85.size(), 85u);
    file.setName(name85);
    EXPECT_EQ(file.name(), name79);
    file.create(kSize);
    file.close();
    EXPECT_EQ(takeIoStatus(), 0);
    EXPECT_EQ(folder.entries(), std::vector<std::string>{name79});

    const std::string renamed79 = std::string(75, 'B') + ".NEW";
    // The new name given to renameTo is cut by the same rule, both in name() and on disk.
    file.renameTo(renamed79 + "IGNORE");
    EXPECT_EQ(takeIoStatus(), 0);
    EXPECT_EQ(file.name(), renamed79);
    EXPECT_EQ(folder.entries(), std::vector<std::string>{renamed79});

    // The cut applies to the DOS-style name, folder part included.
    folder.makeFolder("data");
    // The folder part takes 5 characters with its backslash and the file name 74, which makes 79.
    // The extension added below therefore falls away completely, and the file opened is the one
    // without it.
    const std::string inFolder = "DATA\\" + std::string(74, 'C');
    folder.write("data/" + std::string(74, 'C'), patternBytes(kSize, 1));
    forgetFolderNames(); // laid by another hand since the folder was listed: a new run sees them
    file.setName(inFolder + ".EXT");
    ASSERT_EQ(file.name(), inFolder);
    file.openExisting(kSize);
    EXPECT_EQ(takeIoStatus(), 0);
    EXPECT_EQ(file.state(), RecordFile::State::Open);
}

// A pack's companions keep their whole names, so that no cut makes two of them one file.
TEST_F(RecordFileTest, WholeNamesAreKeptPast79Characters) {
    const std::string name85 = std::string(75, 'A') + ".DATWHOLE";
    file.setWholeName(name85);
    EXPECT_EQ(file.name(), name85);
    file.create(kSize);
    file.close();
    EXPECT_EQ(takeIoStatus(), 0);
    EXPECT_EQ(folder.entries(), std::vector<std::string>{name85});
    // Both names share their first 79 characters, 75 letters and .DAT, so a cut on either side of
    // the rename would make them the same name and the rename could not succeed.
    const std::string renamed = std::string(75, 'A') + ".DATRENAMED";
    file.renameTo(renamed);
    EXPECT_EQ(takeIoStatus(), 0);
    EXPECT_EQ(file.name(), renamed);
    EXPECT_EQ(folder.entries(), std::vector<std::string>{renamed});
    // A name set again the ordinary way is cut again, renames included.
    file.setName(renamed);
    EXPECT_EQ(file.name(), renamed.substr(0, 79));
}

// The error every open of the modes that write meets, given by refusingWrites; reading opens
// pass, or meet it too when readsRefused.
sys::HostError writeRefusal = 0;
bool readsRefused = false;
sys::HostError refusingWrites(const char* path, sys::OpenMode mode, sys::FileHandle& handle) {
    if (mode != sys::OpenMode::ReadOnly || readsRefused)
        return writeRefusal;
    // Goes to the real table directly: a call through the replaced table would come straight back
    // to this function.
    return sys::realTable().open(path, mode, handle);
}
// Stands in for the question whether a write would be let through. It ignores readsRefused, which
// is why the probe can answer 0 for a file whose opening then fails.
sys::HostError refusingWritesByAsking(const char*) {
    return writeRefusal;
}

// A file on a write-protected disk opens as on DOS, for reading, and its first write fails with
// 150; any other refusal of the open is the open's failure, and nothing is opened in its place.
TEST_F(RecordFileTest, AWriteProtectedDiskOpensForReadingAndFailsTheFirstWrite) {
    struct Case {
        const char* error;
        bool readsRefused;
        bool creating;
        std::uint16_t openCode;  // 0: opened
        std::uint16_t probeCode; // what a look without opening answers for openExisting
        bool probedWriteProtected;
    };
    // An EROFS refusal alone makes openExisting try again for reading. Create has no such way out,
    // since it has to cut the file, and EACCES and EIO are passed on as failures. The probe
    // reports a write-protected disk through its flag with code 0, and other refusals through its
    // code.
    const Case cases[] = {
        {"EROFS", false, false, 0, 0, true},
        // The look asks only whether a write would be let through.
        {"EROFS", true, false, dos::kWriteProtected, 0, true},
        {"EROFS", false, true, dos::kWriteProtected, 0, true},
        {"EACCES", false, false, dos::kAccessDenied, dos::kAccessDenied, false},
        {"EIO", false, false, dos::kGeneralFailure, dos::kGeneralFailure, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.error) + (c.readsRefused ? ", reads refused" : "") +
                     (c.creating ? ", create" : ""));
        const Bytes data = patternBytes(3 * kSize, 4);
        folder.write("DATA", data);
        writeRefusal = sys::errorFromName(c.error);
        readsRefused = c.readsRefused;
        sys::table().open = refusingWrites;
        sys::table().mayWrite = refusingWritesByAsking;
        bool writeProtected = false;
        EXPECT_EQ(probeOpenExisting("data", &writeProtected), c.probeCode);
        EXPECT_EQ(writeProtected, c.probedWriteProtected);
        EXPECT_EQ(takeIoStatus(), 0) << "a probe latches nothing";
        RecordFile f;
        f.setName("data");
        c.creating ? f.create(kSize) : f.openExisting(kSize);
        EXPECT_EQ(takeIoStatus(), c.openCode);
        const bool opened = c.openCode == 0;
        ASSERT_EQ(f.state(), opened ? RecordFile::State::Open : RecordFile::State::Closed);
        // The flag tells an opening that fell back to reading from a plain failure, after which it
        // stays false.
        EXPECT_EQ(f.writeProtected(), opened);
        if (opened) {
            Bytes record(kSize, 0);
            f.seek(1);
            f.readRecord(record);
            EXPECT_EQ(takeIoStatus(), 0);
            EXPECT_EQ(record, slice(data, kSize, kSize));
            // The read moved the position on to record 2, so the write needs its own seek to aim
            // at record 1.
            f.seek(1);
            f.writeRecord(Bytes(kSize, 0x55));
            EXPECT_EQ(takeIoStatus(), dos::kWriteProtected);
            // The failed write does not spoil the file: its code has been taken, and the close
            // then succeeds.
            f.close();
            EXPECT_EQ(takeIoStatus(), 0);
        }
        sys::restoreRealTable();
        EXPECT_EQ(folder.read("DATA"), data);
        // A file opened after it, off the write-protected disk, writes as any.
        f.openExisting(kSize);
        // The same object is opened again with the real calls back, so the flag must be worked out
        // anew at each opening and not remain from the last one.
        EXPECT_FALSE(f.writeProtected());
        f.close();
        EXPECT_EQ(takeIoStatus(), 0);
    }
}

// Indices (among all seam calls) of the closedir calls made, recorded by a
// stand-in that still closes.
std::vector<std::uint64_t> closeDirCalls;
sys::HostError recordingCloseDir(sys::FolderHandle folder) {
    // The count has to include this close already, because the test looks for k, the number of the
    // failed call counted from 1, among these entries.
    closeDirCalls.push_back(sys::callCount());
    return sys::realTable().closeFolder(folder);
}

// Every system call an operation makes, failed in turn: the operation latches
// the failure's code (never 0, never a made-up "not found") and leaves the
// file as the failure left it. Only the closing of a folder listing that has
// already been read may fail unnoticed.
TEST_F(RecordFileTest, EachSystemCallOfEachOperationFailsThroughTheSeam) {
    // Marks operations without an answer. The queries answer 0 on failure, so -1 cannot be
    // mistaken for one of their results.
    constexpr long kVoid = -1;
    struct Case {
        const char* operation;
        bool opened;      // DATA open before the operation
        const char* name; // the name set before it, when not opened
        long onFailure;   // the answer a failing operation gives, kVoid when none
        std::function<long(RecordFile&)> run;
    };
    // The names are chosen to take different ways through the lookup: an exact match, one that
    // differs from the entry in case, one inside a folder and one that does not exist. Each way
    // may make its own system calls, and each of those gets its turn to fail.
    const std::vector<Case> cases = {
        {"openExisting exact", false, "DATA", kVoid,
         [](RecordFile& f) { return f.openExisting(kSize), kVoid; }},
        {"openExisting listed", false, "MIXED.DAT", kVoid,
         [](RecordFile& f) { return f.openExisting(kSize), kVoid; }},
        {"openExisting in folder", false, "sub\\Inner", kVoid,
         [](RecordFile& f) { return f.openExisting(kSize), kVoid; }},
        {"create new", false, "NEW", kVoid, [](RecordFile& f) { return f.create(kSize), kVoid; }},
        {"create existing", false, "data", kVoid,
         [](RecordFile& f) { return f.create(kSize), kVoid; }},
        {"create over open", true, "", kVoid, [](RecordFile& f) { return f.create(kSize), kVoid; }},
        {"readRecord", true, "", kVoid,
         [](RecordFile& f) {
             Bytes b(kSize);
             f.readRecord(b);
             return kVoid;
         }},
        {"writeRecord", true, "", kVoid,
         [](RecordFile& f) { return f.writeRecord(Bytes(kSize, 1)), kVoid; }},
        {"atEnd", true, "", 0, [](RecordFile& f) { return static_cast<long>(f.atEnd()); }},
        {"sizeInRecords", true, "", 0,
         [](RecordFile& f) { return static_cast<long>(f.sizeInRecords()); }},
        {"close", true, "", kVoid, [](RecordFile& f) { return f.close(), kVoid; }},
        {"syncToDisk", true, "", kVoid, [](RecordFile& f) { return f.syncToDisk(), kVoid; }},
        {"erase", false, "data.", kVoid, [](RecordFile& f) { return f.erase(), kVoid; }},
        {"renameTo", false, "DATA", kVoid,
         [](RecordFile& f) { return f.renameTo("Renamed"), kVoid; }},
        {"createNew", false, "NEW", kVoid, [](RecordFile& f) { return f.createNew(kSize), kVoid; }},
        {"openReadOnly", false, "sub\\Inner", kVoid,
         [](RecordFile& f) { return f.openReadOnly(kSize), kVoid; }},
        {"removeEntry", false, "DATA", kVoid,
         [](RecordFile&) { return removeEntry("data."), kVoid; }},
        {"replaceEntry", false, "DATA", kVoid,
         [](RecordFile&) { return replaceEntry("DATA", "Mixed.dat"), kVoid; }},
        {"checkWritable", false, "DATA", kVoid,
         [](RecordFile&) { return checkWritable("Data"), kVoid; }},
        {"copyAccessFrom", true, "", kVoid,
         [](RecordFile& f) { return f.copyAccessFrom("mixed.dat"), kVoid; }},
        {"checkOwnershipKeepable", false, "DATA", 0,
         [](RecordFile&) { return static_cast<long>(checkOwnershipKeepable("Data").keepable); }},
    };
    sys::table().closeFolder = recordingCloseDir;
    for (const Case& c : cases) {
        const std::string operation = c.operation;
        // The number of calls is not written down anywhere; the loop finds it. An operation that
        // makes 3 calls is run with call 1, 2 and 3 failing, and at k = 4 it runs through without
        // a fault and ends the loop.
        for (std::uint64_t k = 1;; ++k) {
            // A new folder for each round, since an operation stopped halfway may have changed the
            // files of the one before.
            test::TempFolder scratch;
            scratch.write("DATA", patternBytes(3 * kSize, 2));
            scratch.write("Mixed.Dat", patternBytes(3 * kSize, 2));
            scratch.makeFolder("SUB");
            scratch.write("SUB/inner", patternBytes(3 * kSize, 2));
            RecordFile f;
            f.setName(c.opened ? "DATA" : c.name);
            if (c.opened)
                f.openExisting(kSize);
            ASSERT_EQ(takeIoStatus(), 0);
            // The counts are reset and the fault armed after the setup, so k counts the
            // operation's own calls and not those of the opening.
            sys::resetCallCounts();
            closeDirCalls.clear();
            failCallFromNow(k, kIoError);
            const long answer = c.run(f);
            // The count is saved and the fault disarmed before the checks, as these may make
            // system calls of their own.
            const std::uint64_t made = sys::callCount();
            sys::disarmFault();
            const std::uint16_t code = takeIoStatus();
            if (made < k) {
                // An operation that never reached the system would pass at k = 1 with nothing
                // tested, so that is made a failure.
                EXPECT_GT(k, 1u) << operation << " made no system call";
                EXPECT_EQ(code, 0) << operation << " failed with no fault";
                if (f.state() == RecordFile::State::Open)
                    f.close(); // Windows removes no scratch folder while a file in it is open
                break;
            }
            SCOPED_TRACE(operation + ": call " + std::to_string(k) + " of " + std::to_string(made));
            if (code == 0) {
                // A failure may go unreported just when the failed call was the closing of a
                // folder listing; for any other call a status of 0 is an error.
                EXPECT_NE(std::find(closeDirCalls.begin(), closeDirCalls.end(), k),
                          closeDirCalls.end());
                continue;
            }
            EXPECT_EQ(code, dos::kGeneralFailure);
            if (c.onFailure != kVoid) {
                EXPECT_EQ(answer, c.onFailure);
            }
            // A failed opening must not leave the file Open. Operations with create in their name
            // are left out, so this test says nothing about their state after a failure.
            if (!c.opened && operation.find("create") == std::string::npos) {
                EXPECT_NE(f.state(), RecordFile::State::Open);
            }
            if (operation == "close") {
                EXPECT_EQ(f.state(), RecordFile::State::Closed);
            }
            if (operation == "renameTo") {
                // The name must change last: a failed rename leaves both the object and the folder
                // as they were.
                EXPECT_EQ(f.name(), "DATA");
                EXPECT_EQ(scratch.entries(),
                          (std::vector<std::string>{"DATA", "Mixed.Dat", "SUB"}));
            }
            if (operation == "erase" || operation == "removeEntry") {
                EXPECT_TRUE(scratch.exists("DATA"));
            }
            if (operation == "replaceEntry") {
                // Source and target are both still there, so a failure never costs the caller the
                // old file before the new one is in place.
                EXPECT_EQ(scratch.entries(),
                          (std::vector<std::string>{"DATA", "Mixed.Dat", "SUB"}));
            }
            if (f.state() == RecordFile::State::Open)
                f.close();
            // Drops whatever the closing latched, because the next round begins by asserting a
            // clean status.
            takeIoStatus();
        }
    }
    sys::restoreRealTable();
}

TEST_F(RecordFileTest, ReplacingEntriesAndReadingOnlyLatchTheirCodes) {
    folder.makeFolder("c");
    folder.makeFolder("d");
    folder.makeFolder("DIR");
    test::setEnvironment("MORVALUX_DRIVE_C", folder.pathOf("c").c_str());
    test::setEnvironment("MORVALUX_DRIVE_D", folder.pathOf("d").c_str());
    struct Case {
        const char* from;
        const char* to;
        std::uint16_t code;
    };
    for (const Case c :
         {Case{"new.tmp", "users.", 0}, Case{"NEW.TMP", "FRESH", 0},
          Case{"MISSING", "USERS", dos::kFileNotFound}, Case{"NEW.TMP", "dir", dos::kAccessDenied},
          Case{"NODIR\\NEW.TMP", "USERS", dos::kPathNotFound},
          Case{"C:NEW.TMP", "D:USERS", dos::kNotSameDevice}}) {
        SCOPED_TRACE(std::string(c.from) + " over " + c.to);
        const Bytes fresh = patternBytes(kSize, 1);
        // The files are laid anew for each case, since a successful replacement uses up NEW.TMP.
        folder.write("NEW.TMP", fresh);
        folder.write("c/NEW.TMP", fresh);
        folder.write("Users", patternBytes(2 * kSize, 2));
        replaceEntry(c.from, c.to);
        EXPECT_EQ(takeIoStatus(), c.code);
        if (c.code == 0) {
            EXPECT_FALSE(folder.exists("NEW.TMP"));
            const EntryFacts replaced = entryFactsOf(c.to);
            EXPECT_TRUE(replaced.isPlainFile);
            // The size tells the two files apart: the new one has one record, the old Users had
            // two.
            EXPECT_EQ(replaced.size, kSize);
        } else {
            EXPECT_EQ(folder.read("NEW.TMP"), fresh);
            EXPECT_EQ(folder.read("Users").size(), 2u * kSize);
        }
    }
    EXPECT_TRUE(folder.exists("Users")) << "an existing target keeps its own name";
    test::unsetEnvironment("MORVALUX_DRIVE_C");
    test::unsetEnvironment("MORVALUX_DRIVE_D");

    // Reading only, a file marked read-only opens, and writing through it is
    // refused with 5 without a request; a folder and a missing file do not open.
    folder.makeReadOnly("Users");
    RecordFile reader;
    reader.setName("USERS");
    // A plain openExisting refuses a file marked read-only with 5, as it wants to write; this
    // opening asks for reading alone and so gets through.
    reader.openReadOnly(kSize);
    EXPECT_EQ(takeIoStatus(), 0);
    reader.seek(1);
    reader.readRecord(buffer);
    EXPECT_EQ(buffer, slice(folder.read("Users"), kSize, kSize));
    sys::resetCallCounts();
    reader.writeRecord(buffer);
    // The refusal comes from how the file was opened and needs no system request. It is 5 here,
    // where a file that fell back to reading on a write-protected disk gives 150.
    EXPECT_EQ(takeIoStatus(), dos::kAccessDenied);
    EXPECT_EQ(sys::callCount(), 0u);
    reader.close();
    for (const auto& [name, code] :
         {std::pair{"DIR", dos::kAccessDenied}, std::pair{"MISSING", dos::kFileNotFound}}) {
        SCOPED_TRACE(name);
        reader.setName(name);
        reader.openReadOnly(kSize);
        EXPECT_EQ(takeIoStatus(), code);
        EXPECT_EQ(reader.state(), RecordFile::State::Closed);
    }
}

TEST_F(RecordFileTest, AFailedCloseStillClosesAndAShortWriteLatches101) {
    openData();
    // The fault is not disarmed in this test, so the opening further down depends on it striking
    // the close and nothing after it.
    failCallFromNow(1, kIoError);
    file.close();
    EXPECT_EQ(takeIoStatus(), dos::kGeneralFailure);
    EXPECT_EQ(file.state(), RecordFile::State::Closed);
    // The state became Closed in spite of the failure, so the handle is not given back twice and
    // this call gets 103.
    file.close();
    EXPECT_EQ(takeIoStatus(), dos::kNotOpen);

    // A disk that takes only part of the record.
    file.openExisting(kSize);
    file.seek(3);
    sys::table().writeAt = [](sys::FileHandle handle, const void* data, std::size_t count,
                              sys::FileOffset offset, std::size_t& put) {
        // Reports success but puts half the bytes, so the code must come from comparing the count
        // put with the record size, not from the returned error.
        return sys::realTable().writeAt(handle, data, count / 2, offset, put);
    };
    file.writeRecord(patternBytes(kSize, 4));
    sys::restoreRealTable();
    EXPECT_EQ(takeIoStatus(), dos::kShortWrite);
    // The half record stays in the file; nothing is rolled back. The size is asked in bytes
    // because a count of whole records would round down to 3 and hide it.
    EXPECT_EQ(file.sizeInBytes(), 3u * kSize + kSize / 2);
    EXPECT_EQ(takeIoStatus(), 0);
}

TEST_F(RecordFileTest, FolderSyncFlushesTheFolderOfADosName) {
    folder.makeFolder("data");
    // USERS.TMP does not exist: the folder part is what gets looked up, and Data finds data.
    syncFolderOf("Data\\USERS.TMP");
    EXPECT_EQ(takeIoStatus(), 0);
    EXPECT_EQ(sys::callCount(Call::Sync), 1u);
    // Compares the two counts rather than naming a number, so it holds whether or not the host has
    // to open the folder, and still catches a handle left open.
    EXPECT_EQ(sys::callCount(Call::Open), sys::callCount(Call::Close));
    // Failing every call from the first on means that a retry or a later step cannot succeed and
    // hide the failure.
    failCallFromNow(1, kIoError, sys::FaultMode::FailOnward);
    syncFolderOf("USERS");
    sys::disarmFault();
    EXPECT_EQ(takeIoStatus(), dos::kGeneralFailure);
    syncFolderOf("NODIR\\USERS");
    EXPECT_EQ(takeIoStatus(), dos::kPathNotFound);
}

} // namespace
} // namespace mvx
