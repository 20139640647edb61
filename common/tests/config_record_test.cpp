// ConfigRecord: presets, field access, byte fields, and loadConfig over every length of CONFIG.BBS.
#include "byte_fields.h"
#include "config_record.h"
#include "console.h"
#include "dos_error.h"
#include "io_status.h"
#include "memory_screen.h"
#include "record_file.h"
#include "screen_run.h"
#include "system_calls.h"
#include "temp_folder.h"
#include "test_files.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace mvx {
namespace {

using sys::Call;
using test::Bytes;

// Checks the presets, the field readers, the byte helpers and loadConfig against byte images built
// here. expectedPresets supplies the image, and the loading tests lay the file's bytes over it to
// get what the record should hold. The latched I/O status outlives a load and silences the
// console, so the tests take it before going on. loadThenCreate serves the last test, where
// loading has to end the program.
constexpr std::size_t kSize = ConfigRecord::kSize;

// The presets as the board defines them, written out independently of the loader.
Bytes expectedPresets() {
    Bytes bytes(kSize, 0);
    // Writes a counted string: the length, then the characters, with no terminator. "Invalid
    // Choice!" puts 15 at 4631 and its text at 4632 to 4646.
    const auto text = [&](std::size_t offset, const std::string& value) {
        bytes[offset] = static_cast<std::uint8_t>(value.size());
        std::copy(value.begin(), value.end(), bytes.begin() + static_cast<long>(offset + 1));
    };
    text(4451, "[System/1] Password:");
    text(4487, "[System/2] Password:");
    text(4523, "[System/3] Password:");
    text(4559, "Enter your Handle or User Number:");
    text(4595, "Disconnecting: TTY1");
    text(4631, "Invalid Choice!");
    const std::pair<std::size_t, int> bytes8[] = {{4667, 1}, {4668, 1}, {4697, 1},
                                                  {4698, 1}, {4709, 1}, {4710, 1}};
    for (const auto& [offset, value] : bytes8)
        bytes[offset] = static_cast<std::uint8_t>(value);
    const std::pair<std::size_t, int> words[] = {
        {4669, 50}, {4671, 5}, {4673, 10},  {4675, 25}, {4677, 25}, {4679, 5}, {4681, 1},
        {4683, 9},  {4685, 3}, {4687, 13},  {4689, 12}, {4691, 14}, {4693, 4}, {4695, 5},
        {4699, 20}, {4701, 5}, {4703, 100}, {4705, 4},  {4707, 10},
    };
    for (const auto& [offset, value] : words) {
        // Low byte first: the 100 at 4703 is stored as 100 there and 0 at 4704.
        bytes[offset] = static_cast<std::uint8_t>(value & 0xFF);
        bytes[offset + 1] = static_cast<std::uint8_t>(value >> 8);
    }
    return bytes;
}

Bytes bytesOf(const ConfigRecord& config) {
    return Bytes(config.bytes.begin(), config.bytes.end());
}

TEST(ConfigRecord, PresetsAreZerosWithTheBoardsTextsAndValues) {
    ConfigRecord config;
    // Filled with a non-zero pattern, so a byte that presetConfig leaves unwritten shows up in the
    // comparison.
    config.bytes.fill(0xAA);
    presetConfig(config);
    EXPECT_EQ(bytesOf(config), expectedPresets());
    EXPECT_EQ(uploadFactor(config), 0);
    EXPECT_EQ(areaListDir(config), "");
    EXPECT_EQ(emailDir(config), "");
    for (int section = 1; section <= 5; ++section)
        EXPECT_EQ(sectionName(config, section), "");
}

TEST(ConfigRecord, FieldsAreReadAtTheirOffsets) {
    ConfigRecord config;
    writeCountedString(config.bytes, 244, 255, "C:\\BBS\\AREAS\\");
    writeCountedString(config.bytes, 406, 255, "MAIL\\");
    // As a 16-bit value -2 is 0xFFFE, hence 0xFE at 3983 and 0xFF after it.
    writeInt16(config.bytes, 3983, -2);
    // The names lie 36 bytes apart, a length byte and 35 characters each: section 2 starts at 5301
    // and section 5 at 5409.
    for (int s = 1; s <= 5; ++s)
        writeCountedString(config.bytes, 5265 + 36 * static_cast<std::size_t>(s - 1), 35,
                           "Section " + std::to_string(s));
    EXPECT_EQ(config.bytes[3983], 0xFE);
    EXPECT_EQ(config.bytes[3984], 0xFF);
    EXPECT_EQ(areaListDir(config), "C:\\BBS\\AREAS\\");
    EXPECT_EQ(emailDir(config), "MAIL\\");
    EXPECT_EQ(uploadFactor(config), -2);
    for (int s = 1; s <= 5; ++s)
        EXPECT_EQ(sectionName(config, s), "Section " + std::to_string(s));

    // No capacity is relied on for the directories: a length of 255 reads on
    // over the next field. Section names hold at most 35 characters.
    for (std::size_t i = 245; i < 500; ++i)
        config.bytes[i] = static_cast<std::uint8_t>('a' + i % 26);
    // With the length at 244, the 255 characters run from 245 to 499, which is why the last one is
    // worked out from 499.
    config.bytes[244] = 255;
    EXPECT_EQ(areaListDir(config).size(), 255u);
    EXPECT_EQ(areaListDir(config).back(), static_cast<char>('a' + 499 % 26));
    // The claimed 200 characters are cut to the 35 a name can hold, so the reader does not run
    // into section 2.
    config.bytes[5265] = 200;
    EXPECT_EQ(sectionName(config, 1).size(), 35u);
}

TEST(ByteFields, LittleEndianIntegersAndCountedStrings) {
    Bytes bytes = {0x34, 0x12, 0xFF, 0xFF, 0x78, 0x56, 0x34, 0x82};
    EXPECT_EQ(readInt16(bytes, 0), 0x1234);
    EXPECT_EQ(readInt16(bytes, 2), -1);
    // The top byte 0x82 sets the sign bit, so the expected value has to be cast to a signed type.
    EXPECT_EQ(readInt32(bytes, 4), static_cast<std::int32_t>(0x82345678u));
    writeInt16(bytes, 0, -32768);
    EXPECT_EQ(bytes[0], 0x00);
    EXPECT_EQ(bytes[1], 0x80);
    writeInt32(bytes, 4, -2);
    EXPECT_EQ(bytes, (Bytes{0x00, 0x80, 0xFF, 0xFF, 0xFE, 0xFF, 0xFF, 0xFF}));

    Bytes field(8, 'z');
    writeCountedString(field, 0, 7, "abc");
    EXPECT_EQ(field, (Bytes{3, 'a', 'b', 'c', 'z', 'z', 'z', 'z'}));
    EXPECT_EQ(readCountedString(field, 0, 7), "abc");
    writeCountedString(field, 0, 2, "abc"); // cut to the capacity
    EXPECT_EQ(readCountedString(field, 0, 7), "ab");
    field[0] = 200; // a length beyond the bytes there: cut at the end
    // Seven bytes follow the length. The c is still there from the first write, because the cut
    // one changed only the length, a and b.
    EXPECT_EQ(readCountedString(field, 0, 255), "abczzzz");
    // An offset just past the last byte gives an empty string, not a read beyond the field.
    EXPECT_EQ(readCountedString(field, 8, 255), "");
}

class LoadConfigTest : public test::DataLayerTest {
protected:
    // Declared before console, which is built on it: members are constructed in this order and
    // destroyed in reverse.
    MemoryScreen screen;
    Console console{screen};
    ConfigRecord config;
};

TEST_F(LoadConfigTest, FileBytesOverPresetsForEveryLength) {
    struct Case {
        std::size_t size;
        std::uint16_t status; // at the tool's next takeIoStatus
    };
    // The sizes are a whole record, one byte less, 700 bytes more, nothing, an end just before the
    // preset at 4667, and an end early in the record. A longer file is no error; a shorter one
    // gives ShortRead.
    for (const Case c :
         {Case{kSize, 0}, Case{kSize - 1, dos::ShortRead}, Case{kSize + 700, 0},
          Case{0, dos::ShortRead}, Case{4667, dos::ShortRead}, Case{100, dos::ShortRead}}) {
        SCOPED_TRACE("CONFIG.BBS of " + std::to_string(c.size) + " bytes");
        const Bytes file = test::patternBytes(c.size, 21);
        folder.write("CONFIG.BBS", file);
        // Wipes what the previous size left behind, so that old bytes cannot pass for loaded ones.
        config.bytes.fill(0xAA);
        sys::resetCallCounts();
        loadConfig(config, console);

        Bytes expected = expectedPresets();
        // File bytes win as far as they reach: with 100 bytes, offsets 0 to 99 come from the file
        // and the rest are presets. Bytes beyond kSize are ignored.
        std::copy_n(file.begin(), std::min(c.size, kSize), expected.begin());
        EXPECT_EQ(bytesOf(config), expected);
        // As many closes as opens: no descriptor is left behind, even after a short read.
        EXPECT_EQ(sys::callCount(Call::Open), sys::callCount(Call::Close));
        // A short file leaves 100 latched, which silences the console until taken.
        const std::size_t shownBefore = screen.transcript().size();
        console.write("shown?");
        // The transcript stays the same size exactly when a status is latched, so one comparison
        // covers the silent and the speaking cases.
        EXPECT_EQ(screen.transcript().size() == shownBefore, c.status != 0);
        EXPECT_EQ(takeIoStatus(), c.status);
        // Taking the status lets the console speak again, which this mark proves.
        console.write("|");
        EXPECT_TRUE(screen.transcript().ends_with("|"));
    }
    // The whole-record case leaves no preset: the 5632-byte case's last byte stays 0.
    folder.write("CONFIG.BBS", Bytes(kSize - 1, 0xFF));
    loadConfig(config, console);
    // The file ends one byte before this one, so the preset 0 remains, while the preset 1 at 4667
    // is overwritten.
    EXPECT_EQ(config.bytes[kSize - 1], 0);
    EXPECT_EQ(config.bytes[4667], 0xFF);
    EXPECT_EQ(takeIoStatus(), dos::ShortRead);
}

TEST_F(LoadConfigTest, EmptyFileGivesPresetsAndEmptyFields) {
    folder.write("config.bbs", {}); // found in any case
    loadConfig(config, console);
    // Zero bytes read is reported as a short read too, although the presets alone make a usable
    // record.
    EXPECT_EQ(takeIoStatus(), dos::ShortRead);
    EXPECT_EQ(uploadFactor(config), 0);
    EXPECT_EQ(areaListDir(config), "");
    EXPECT_EQ(emailDir(config), "");
    for (int section = 1; section <= 5; ++section)
        EXPECT_EQ(sectionName(config, section), "");
    EXPECT_EQ(bytesOf(config), expectedPresets());
}

TEST_F(LoadConfigTest, FailingReadOrCloseStaysLatchedAndTheFileIsClosed) {
    const Bytes file = test::patternBytes(kSize, 4);
    folder.write("CONFIG.BBS", file);
    // The calls: the name's stat, the open, the read, the close.
    struct Case {
        std::uint64_t failingCall;
        bool readDelivered;
    };
    // Failing call 3 spoils the read and the presets remain; failing call 4 hits the close, after
    // the bytes have arrived.
    for (const Case c : {Case{3, false}, Case{4, true}}) {
        SCOPED_TRACE(c.failingCall);
        // Needed before arming, since the plan's call number is measured from the last reset.
        sys::resetCallCounts();
        sys::armFault({sys::FaultMode::FailOnce, c.failingCall, sys::errorFromName("EIO")});
        loadConfig(config, console);
        sys::disarmFault();
        // Four calls in both cases: the close is still made after a failed read, and a failed call
        // is counted like any other.
        EXPECT_EQ(sys::callCount(), 4u);
        EXPECT_EQ(sys::callCount(Call::Close), 1u);
        EXPECT_EQ(bytesOf(config), c.readDelivered ? file : expectedPresets());
        // The injected EIO reaches the caller as this DOS code.
        EXPECT_EQ(takeIoStatus(), dos::GeneralFailure);
    }
}

// The tool goes on after loadConfig by creating a file; it must never get there.
int loadThenCreate(Console& console) {
    ConfigRecord config;
    loadConfig(config, console);
    RecordFile after;
    after.setName("AFTER");
    after.create(1);
    return 0;
}

TEST(LoadConfig, UnopenableConfigEndsWithOneLineAndStatus5) {
    struct Case {
        const char* situation;
        // A plain function pointer is enough because the lambdas below capture nothing.
        void (*prepare)(test::TempFolder&);
    };
    const Case cases[] = {
        {"missing", [](test::TempFolder&) {}},
        {"read-only",
         [](test::TempFolder& f) {
             f.write("CONFIG.BBS", test::patternBytes(kSize, 1));
             // Loading must refuse a file without write permission just like a missing one.
             f.makeReadOnly("CONFIG.BBS");
         }},
        {"a folder", [](test::TempFolder& f) { f.makeFolder("Config.Bbs"); }},
        {"a code already latched",
         [](test::TempFolder& f) {
             f.write("CONFIG.BBS", test::patternBytes(kSize, 1));
             latchIoStatus(dos::ShortRead); // still latched when the run starts
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.situation);
        // A new folder for each case, so that no CONFIG.BBS or AFTER is carried over from the one
        // before.
        test::TempFolder folder;
        c.prepare(folder);
        const test::ScreenRun run = test::runOnScreen("", loadThenCreate);
        // The result is dropped on purpose: a code left latched would otherwise reach the next
        // case.
        takeIoStatus();
        EXPECT_EQ(run.exitStatus, 5);
        EXPECT_EQ(run.transcript, "CONFIG.BBS not found!  Please configure Morvalux\n");
        EXPECT_EQ(run.row(1), "CONFIG.BBS not found!  Please configure Morvalux");
        EXPECT_EQ(run.row(2), "");
        // Had loadConfig returned, loadThenCreate would have gone on to make this file.
        EXPECT_FALSE(folder.exists("AFTER"));
    }
}

} // namespace
} // namespace mvx
