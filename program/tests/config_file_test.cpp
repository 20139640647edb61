// loadConfig over every length of CONFIG.BBS, and a CONFIG.BBS that cannot be opened.
#include "config_file.h"
#include "config_record.h"
#include "console.h"
#include "dos_error.h"
#include "io_status.h"
#include "memory_screen.h"
#include "record_file.h"
#include "run.h"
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

constexpr std::size_t kSize = ConfigRecord::kSize;

// The presets under a file's bytes (the presets themselves are checked with the record).
Bytes presets() {
    ConfigRecord config;
    presetConfig(config);
    return Bytes(config.bytes.begin(), config.bytes.end());
}

Bytes bytesOf(const ConfigRecord& config) {
    return Bytes(config.bytes.begin(), config.bytes.end());
}

class LoadConfigTest : public test::DataLayerTest {
protected:
    MemoryScreen screen;
    Console console{screen};
    const program::ToolOptions options; // a run at the prompt
    program::Run run{console, options};
    ConfigRecord config;
};

TEST_F(LoadConfigTest, FileBytesOverPresetsForEveryLength) {
    struct Case {
        std::size_t size;
        std::uint16_t status; // at the tool's next takeIoStatus
    };
    for (const Case c :
         {Case{kSize, 0}, Case{kSize - 1, dos::kShortRead}, Case{kSize + 700, 0},
          Case{0, dos::kShortRead}, Case{4667, dos::kShortRead}, Case{100, dos::kShortRead}}) {
        SCOPED_TRACE("CONFIG.BBS of " + std::to_string(c.size) + " bytes");
        const Bytes file = test::patternBytes(c.size, 21);
        folder.write("CONFIG.BBS", file);
        config.bytes.fill(0xAA);
        sys::resetCallCounts();
        EXPECT_FALSE(loadConfig(config, run)); // it opened

        Bytes expected = presets();
        std::copy_n(file.begin(), std::min(c.size, kSize), expected.begin());
        EXPECT_EQ(bytesOf(config), expected);
        EXPECT_EQ(sys::callCount(Call::Open), sys::callCount(Call::Close));
        // A short file leaves 100 latched, which silences the console until taken.
        const std::size_t shownBefore = screen.transcript().size();
        console.write("shown?");
        EXPECT_EQ(screen.transcript().size() == shownBefore, c.status != 0);
        EXPECT_EQ(takeIoStatus(), c.status);
        console.write("|");
        EXPECT_TRUE(screen.transcript().ends_with("|"));
    }
    // The whole-record case leaves no preset: the 5632-byte case's last byte stays 0.
    folder.write("CONFIG.BBS", Bytes(kSize - 1, 0xFF));
    EXPECT_FALSE(loadConfig(config, run));
    EXPECT_EQ(config.bytes[kSize - 1], 0);
    EXPECT_EQ(config.bytes[4667], 0xFF);
    EXPECT_EQ(takeIoStatus(), dos::kShortRead);
}

TEST_F(LoadConfigTest, EmptyFileGivesPresetsAndEmptyFields) {
    folder.write("config.bbs", {}); // found in any case
    EXPECT_FALSE(loadConfig(config, run));
    EXPECT_EQ(takeIoStatus(), dos::kShortRead);
    EXPECT_EQ(uploadFactor(config), 0);
    EXPECT_EQ(areaListDir(config), "");
    EXPECT_EQ(emailDir(config), "");
    for (int section = 1; section <= 5; ++section)
        EXPECT_EQ(sectionName(config, section), "");
    EXPECT_EQ(bytesOf(config), presets());
}

TEST_F(LoadConfigTest, FailingReadOrCloseStaysLatchedAndTheFileIsClosed) {
    const Bytes file = test::patternBytes(kSize, 4);
    folder.write("CONFIG.BBS", file);
    // The calls: the name's stat, the open, the read, the close.
    struct Case {
        std::uint64_t failingCall;
        bool readDelivered;
    };
    for (const Case c : {Case{3, false}, Case{4, true}}) {
        SCOPED_TRACE(c.failingCall);
        sys::resetCallCounts();
        sys::armFault({sys::FaultMode::FailOnce, c.failingCall, sys::errorFromName("EIO")});
        EXPECT_FALSE(loadConfig(config, run)); // it opened
        sys::disarmFault();
        EXPECT_EQ(sys::callCount(), 4u);
        EXPECT_EQ(sys::callCount(Call::Close), 1u);
        EXPECT_EQ(bytesOf(config), c.readDelivered ? file : presets());
        EXPECT_EQ(takeIoStatus(), dos::kGeneralFailure);
    }
}

// The tool goes on after loadConfig by creating a file unless told the status to end with.
int loadThenCreate(Console& console) {
    const program::ToolOptions options;
    program::Run run(console, options);
    ConfigRecord config;
    if (const auto end = loadConfig(config, run))
        return *end;
    RecordFile after;
    after.setName("AFTER");
    after.create(1);
    return 0;
}

TEST(LoadConfig, UnopenableConfigEndsWithOneLineAndStatus5) {
    struct Case {
        const char* situation;
        void (*prepare)(test::TempFolder&);
    };
    const Case cases[] = {
        {"missing", [](test::TempFolder&) {}},
        {"read-only",
         [](test::TempFolder& f) {
             f.write("CONFIG.BBS", test::patternBytes(kSize, 1));
             f.makeReadOnly("CONFIG.BBS");
         }},
        {"a folder", [](test::TempFolder& f) { f.makeFolder("Config.Bbs"); }},
        {"a code already latched",
         [](test::TempFolder& f) {
             f.write("CONFIG.BBS", test::patternBytes(kSize, 1));
             latchIoStatus(dos::kShortRead); // still latched when the run starts
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.situation);
        test::TempFolder folder;
        c.prepare(folder);
        const test::ScreenRun run = test::runOnScreen("", loadThenCreate);
        takeIoStatus();
        EXPECT_EQ(run.exitStatus, 5);
        EXPECT_EQ(run.transcript, "CONFIG.BBS not found!  Please configure Morvalux\n");
        EXPECT_EQ(run.row(1), "CONFIG.BBS not found!  Please configure Morvalux");
        EXPECT_EQ(run.row(2), "");
        EXPECT_FALSE(folder.exists("AFTER"));
    }
}

} // namespace
} // namespace mvx
