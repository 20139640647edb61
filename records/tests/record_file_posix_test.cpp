// RecordFile on the cases only POSIX hosts show: sparse files past 4 GiB read behind the layer,
// errno values (ETXTBSY, EDQUOT) that have no Win32 twin, symbolic links, named pipes, sockets and
// devices in the way of an open.
#include "dos_error.h"
#include "file_entries.h"
#include "folder_names.h"
#include "record_file_test.h"
#include "special_entries.h"

#include <cerrno>
#include <fcntl.h>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#include <vector>

namespace mvx {
namespace {

using sys::Call;
using test::Bytes;
using test::kSize;
using test::patternBytes;
using test::RecordFileTest;
using test::slice;

// Sizes, positions and counts are 64-bit: a sparse file past 4 GiB is all of
// its records, and a record past 4 GiB is read and written where it stands.
TEST_F(RecordFileTest, RecordsPast4GiBAreCountedAndReachedWhereTheyStand) {
    constexpr std::uint16_t kUser = 2273;
    constexpr std::uint64_t k4GiB = std::uint64_t{1} << 32;
    const std::uint64_t records = k4GiB / kUser + 5; // the last four wholly past 4 GiB
    folder.write("BIG", {});
    if (::truncate("BIG", static_cast<off_t>(records * kUser)) != 0)
        GTEST_SKIP() << "this file system holds no sparse file past 4 GiB";
    file.setName("BIG");
    file.openExisting(kUser);
    ASSERT_EQ(takeIoStatus(), 0);
    EXPECT_EQ(file.sizeInBytes(), records * kUser);
    EXPECT_EQ(file.sizeInRecords(), records);

    const Bytes record = patternBytes(kUser, 11);
    const std::uint64_t last = records - 1;
    file.seek(static_cast<std::int64_t>(last));
    EXPECT_EQ(file.position(), last * kUser);
    EXPECT_FALSE(file.atEnd());
    file.writeRecord(record);
    EXPECT_TRUE(file.atEnd());
    EXPECT_EQ(takeIoStatus(), 0);

    // On disk at its true offset, and nothing at that offset cut to 32 bits.
    const int fd = ::open("BIG", O_RDONLY);
    ASSERT_GE(fd, 0);
    Bytes onDisk(kUser, 0xEE);
    Bytes wrapped(kUser, 0xEE);
    EXPECT_EQ(::pread(fd, onDisk.data(), kUser, static_cast<off_t>(last * kUser)), kUser);
    EXPECT_EQ(::pread(fd, wrapped.data(), kUser, static_cast<off_t>(last * kUser - k4GiB)), kUser);
    ::close(fd);
    EXPECT_EQ(onDisk, record);
    EXPECT_EQ(wrapped, Bytes(kUser, 0));

    file.seek(static_cast<std::int64_t>(last));
    file.readRecord(buffer = Bytes(kUser, 0xEE));
    EXPECT_EQ(buffer, record);
    file.seek(static_cast<std::int64_t>(records + 10));
    EXPECT_TRUE(file.atEnd());
    file.writeRecord(record);
    EXPECT_EQ(file.sizeInRecords(), records + 11);
    EXPECT_EQ(takeIoStatus(), 0);
    file.close();
    ::truncate("BIG", 0); // the scratch folder goes; the blocks should not wait for it
}

// The error each stand-in call fails with.
int hostError = 0;

// Makes every call of one kind fail with hostError, the name lookups staying real.
void failEvery(Call kind) {
    sys::SystemCalls& calls = sys::table();
    switch (kind) {
    case Call::Open:
        calls.open = [](const char*, sys::OpenMode, sys::FileHandle&) { return hostError; };
        break;
    case Call::Read:
        calls.readAt = [](sys::FileHandle, void*, std::size_t, sys::FileOffset, std::size_t&) {
            return hostError;
        };
        break;
    case Call::Write:
        calls.writeAt = [](sys::FileHandle, const void*, std::size_t, sys::FileOffset,
                           std::size_t&) { return hostError; };
        break;
    case Call::Unlink:
        calls.unlink = [](const char*) { return hostError; };
        break;
    case Call::Rename:
        calls.rename = [](const char*, const char*) { return hostError; };
        break;
    default:
        FAIL() << "no stand-in for " << sys::callName(kind);
    }
}

TEST_F(RecordFileTest, HostErrorsOfEachOperationMapOntoTheirDosCodes) {
    struct Case {
        Call failing;
        bool creating; // for Open: create rather than openExisting
        int error;
        std::uint16_t code;
    };
    const std::vector<Case> cases = {
        {Call::Open, false, EMFILE, dos::kTooManyOpenFiles},
        {Call::Open, false, ENFILE, dos::kTooManyOpenFiles},
        {Call::Open, false, EACCES, dos::kAccessDenied},
        {Call::Open, false, ETXTBSY, dos::kAccessDenied},
        {Call::Open, false, EROFS, dos::kWriteProtected},
        {Call::Open, false, ENOENT, dos::kFileNotFound},
        {Call::Open, true, EMFILE, dos::kTooManyOpenFiles},
        {Call::Open, true, EISDIR, dos::kAccessDenied},
        {Call::Open, true, ENOENT, dos::kPathNotFound}, // its folder went away
        {Call::Write, false, ENOSPC, dos::kShortWrite},
        {Call::Write, false, EDQUOT, dos::kShortWrite},
        {Call::Write, false, EIO, dos::kGeneralFailure},
        {Call::Read, false, EIO, dos::kGeneralFailure},
        {Call::Unlink, false, EPERM, dos::kAccessDenied},
        {Call::Unlink, false, EROFS, dos::kWriteProtected},
        {Call::Rename, false, EXDEV, dos::kNotSameDevice},
        {Call::Rename, false, EACCES, dos::kAccessDenied},
    };
    const Bytes data = patternBytes(3 * kSize, 2);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(sys::callName(c.failing)) + (c.creating ? " (create)" : "") +
                     " errno " + std::to_string(c.error));
        folder.write("DATA", data);
        RecordFile f;
        f.setName("data");
        if (c.failing == Call::Read || c.failing == Call::Write)
            f.openExisting(kSize);
        ASSERT_EQ(takeIoStatus(), 0);
        hostError = c.error;
        failEvery(c.failing);
        Bytes b(kSize, 0xEE);
        switch (c.failing) {
        case Call::Open:
            c.creating ? f.create(kSize) : f.openExisting(kSize);
            EXPECT_EQ(f.state(), RecordFile::State::Closed);
            break;
        case Call::Read:
            f.readRecord(b);
            break;
        case Call::Write:
            f.writeRecord(b);
            break;
        case Call::Unlink:
            f.erase();
            break;
        default:
            f.renameTo("OTHER");
            EXPECT_EQ(f.name(), "data");
            break;
        }
        sys::restoreRealTable();
        EXPECT_EQ(takeIoStatus(), c.code);
        EXPECT_EQ(b, Bytes(kSize, 0xEE));
        EXPECT_EQ(folder.read("DATA"), data);
        if (f.state() == RecordFile::State::Open)
            f.close();
        EXPECT_EQ(takeIoStatus(), 0);
    }
}

// What a replacement needs of names: nothing is ever created or removed
// through a link planted in its way; the link itself is the entry.
TEST_F(RecordFileTest, NewFilesAndRemovalsNeverActThroughALink) {
    folder.makeFolder("outside");
    const Bytes target = patternBytes(kSize, 4);
    folder.write("outside/TARGET", target);
    ASSERT_EQ(::symlink("outside/TARGET", "USERS.TMP"), 0);
    ASSERT_EQ(::symlink("outside/NEW", "SLIMROLL.JNL"), 0);
    for (const char* name : {"users.tmp", "Slimroll.Jnl"}) {
        SCOPED_TRACE(name);
        const EntryFacts entry = entryFactsOf(name);
        EXPECT_TRUE(entry.exists && entry.isLink && !entry.isPlainFile);

        RecordFile created;
        created.setName(name);
        created.createNew(kSize);
        EXPECT_EQ(takeIoStatus(), dos::kAccessDenied);
        EXPECT_EQ(created.state(), RecordFile::State::Closed);

        removeEntry(name);
        EXPECT_EQ(takeIoStatus(), 0);
        EXPECT_FALSE(entryFactsOf(name).exists);
        created.createNew(kSize);
        EXPECT_EQ(takeIoStatus(), 0);
        created.writeRecord(patternBytes(kSize, 9));
        created.close();
        EXPECT_EQ(takeIoStatus(), 0);
        EXPECT_TRUE(entryFactsOf(name).isPlainFile);
    }
    EXPECT_EQ(folder.read("outside/TARGET"), target);
    EXPECT_EQ(folder.entries("outside"), std::vector<std::string>{"TARGET"});
    EXPECT_EQ(folder.entries(), (std::vector<std::string>{"SLIMROLL.JNL", "USERS.TMP", "outside"}));
}

// Every open takes a plain file only and never waits on what is not one; those that may write
// never go through a link in the last name, reading follows one. Each refusal latches 5 and says
// which name it is and what is there, so that a tool can tell it from a read-only mark.
TEST_F(RecordFileTest, AnOpenTakesOnlyAPlainFileAndWritesThroughNoLink) {
    using Kind = sys::EntryKind;
    folder.makeFolder("outside");
    const Bytes target = patternBytes(kSize, 4);
    folder.write("outside/TARGET", target);
    folder.makeFolder("DIR");
    ASSERT_EQ(::symlink("outside/TARGET", "LINK"), 0);
    ASSERT_EQ(::symlink("outside/NEW", "DANGLING"), 0);
    ASSERT_EQ(::symlink("DIR", "TO_DIR"), 0);
    ASSERT_TRUE(test::makeFifo("PIPE"));
    ASSERT_EQ(::symlink("PIPE", "TO_PIPE"), 0);
    ASSERT_TRUE(test::makeSocket("SOCKET"));
    const bool devices = test::runningAsRoot() &&
                         ::mknod("DEVICE", S_IFCHR | 0666, ::makedev(1, 3)) == 0 &&
                         ::mknod("DISK", S_IFBLK | 0600, ::makedev(7, 200)) == 0;
    struct Entry {
        const char* name; // as the tool spells it
        Kind kind;        // refused for writing as
        Kind read;        // refused for reading as (None: it opens; PlainFile: 2)
        bool readThroughLink;
    };
    std::vector<Entry> entries = {
        {"link", Kind::Link, Kind::None, true},
        {"dangling", Kind::Link, Kind::PlainFile, false},
        {"to_dir", Kind::Link, Kind::Folder, true},
        {"pipe", Kind::Fifo, Kind::Fifo, false},
        {"to_pipe", Kind::Link, Kind::Fifo, true},
        {"socket", Kind::Socket, Kind::Socket, false},
        {"dir", Kind::Folder, Kind::Folder, false},
    };
    if (devices) {
        entries.push_back({"device", Kind::CharacterDevice, Kind::CharacterDevice, false});
        entries.push_back({"disk", Kind::BlockDevice, Kind::BlockDevice, false});
    }
    struct Operation {
        const char* name;
        bool reads;
        std::function<void(RecordFile&)> run;
    };
    const std::vector<Operation> operations = {
        {"openExisting", false, [](RecordFile& f) { f.openExisting(kSize); }},
        {"create", false, [](RecordFile& f) { f.create(kSize); }},
        {"createNew", false, [](RecordFile& f) { f.createNew(kSize); }},
        {"checkWritable", false, [](RecordFile& f) { checkWritable(f.name()); }},
        {"askWritableWithoutOpening", false,
         [](RecordFile& f) { askWritableWithoutOpening(f.name()); }},
        {"openReadOnly", true, [](RecordFile& f) { f.openReadOnly(kSize); }},
    };
    test::limitRunTime(20); // an open that waits on the pipe would hang here
    for (const Entry& e : entries) {
        for (const Operation& o : operations) {
            SCOPED_TRACE(std::string(o.name) + " " + e.name);
            RecordFile f;
            f.setName(e.name);
            o.run(f);
            const std::uint16_t code = takeIoStatus();
            const Kind refusedAs = o.reads ? e.read : e.kind;
            if (refusedAs == Kind::None) {
                EXPECT_EQ(code, 0);
                EXPECT_EQ(f.state(), RecordFile::State::Open);
                EXPECT_TRUE(f.throughLink());
                EXPECT_FALSE(lastRefusedEntry().has_value());
                f.readRecord(buffer);
                EXPECT_EQ(buffer, target);
                f.close();
                continue;
            }
            EXPECT_EQ(f.state(), RecordFile::State::Closed);
            if (refusedAs == Kind::PlainFile) { // a dangling link, read: nothing to read
                EXPECT_EQ(code, dos::kFileNotFound);
                EXPECT_FALSE(lastRefusedEntry().has_value());
                continue;
            }
            EXPECT_EQ(code, dos::kAccessDenied);
            const RefusedEntry expected{e.name, refusedAs, o.reads && e.readThroughLink};
            ASSERT_TRUE(lastRefusedEntry().has_value());
            EXPECT_EQ(*lastRefusedEntry(), expected) << describeRefusal(*lastRefusedEntry());
        }
    }
    test::limitRunTime(0);
    EXPECT_EQ(describeRefusal({"USERS", Kind::Fifo, false}), "USERS is a named pipe (FIFO)");
    EXPECT_EQ(describeRefusal({"to_dir", Kind::Folder, true}),
              "to_dir is a symbolic link to a folder");
    EXPECT_EQ(describeRefusal({"AREA1.1", Kind::Link, false}), "AREA1.1 is a symbolic link");
    EXPECT_EQ(folder.read("outside/TARGET"), target);
    EXPECT_EQ(folder.entries("outside"), std::vector<std::string>{"TARGET"});

    // A refusal for a read-only mark or a missing file is no entry's: the latest open tells.
    folder.write("MARKED", target);
    folder.makeReadOnly("MARKED");
    forgetFolderNames(); // laid by another hand since the folder was listed: a new run sees it
    file.setName("marked");
    file.openExisting(kSize);
    EXPECT_EQ(takeIoStatus(), dos::kAccessDenied);
    EXPECT_FALSE(lastRefusedEntry().has_value());
    file.openReadOnly(kSize);
    EXPECT_EQ(takeIoStatus(), 0);
    EXPECT_FALSE(file.throughLink());
    file.close();
}

// An entry replaced between the lookup and the open is refused by the open itself: the host's
// check of what it opened, told as the lookup's would be.
TEST_F(RecordFileTest, AnEntrySwappedAfterTheLookupIsRefusedByTheOpen) {
    folder.write("USERS", patternBytes(kSize, 1));
    ASSERT_TRUE(test::makeFifo("PIPE"));
    sys::table().open = [](const char* path, sys::OpenMode mode, sys::FileHandle& handle) {
        // The lookup saw USERS, a plain file; a pipe has taken its place since.
        if (std::string(path) == "USERS" && ::rename("PIPE", "USERS") != 0)
            return EIO;
        return sys::realTable().open(path, mode, handle);
    };
    test::limitRunTime(20);
    file.setName("USERS");
    file.openExisting(kSize);
    test::limitRunTime(0);
    sys::restoreRealTable();
    EXPECT_EQ(takeIoStatus(), dos::kAccessDenied);
    EXPECT_EQ(file.state(), RecordFile::State::Closed);
    ASSERT_TRUE(lastRefusedEntry().has_value());
    EXPECT_EQ(describeRefusal(*lastRefusedEntry()), "USERS is a named pipe (FIFO)");
}

} // namespace
} // namespace mvx
