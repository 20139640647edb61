// Boards past 4 GiB, as sparse files that cost no disk: handled in full, or refused whole
// before any write when a tool cannot number their records.
#include "exit_status.h"
#include "file_records.h"
#include "sample_board.h"
#include "screen_run.h"
#include "temp_folder.h"
#include "user_record.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>

namespace mvx::reliability {
namespace {

constexpr std::uint64_t k4GiB = std::uint64_t{1} << 32;
constexpr std::uint64_t kUser = UserRecord::kSize;

// A user whose handle is not empty, so that packing keeps it.
Bytes keptUser(std::uint32_t seed) {
    Bytes record = test::patternBytes(kUser, seed);
    record[0] = 5;
    return record;
}

class LargeBoard : public ::testing::Test {
protected:
    LargeBoard() { restoreSnapshot(folder.path(), sampleBoard()); }

    // Makes name a sparse file of size bytes holding the given records at
    // their record numbers and zeros (holes) everywhere else. False when the
    // file system cannot hold such a file.
    bool makeSparse(const std::string& name, std::uint64_t size,
                    const std::vector<std::pair<std::uint64_t, Bytes>>& records,
                    std::uint64_t recordSize) const {
        const std::string path = folder.pathOf(name);
        std::ofstream(path, std::ios::binary | std::ios::trunc).close();
        std::error_code error;
        std::filesystem::resize_file(path, size, error); // holes where nothing is written
        if (error)
            return false;
        std::fstream file(path, std::ios::binary | std::ios::in | std::ios::out);
        for (const auto& [number, bytes] : records) {
            file.seekp(static_cast<std::streamoff>(number * recordSize));
            file.write(reinterpret_cast<const char*>(bytes.data()),
                       static_cast<std::streamsize>(bytes.size()));
        }
        file.flush();
        return static_cast<bool>(file);
    }

    // The first count bytes of a file, without reading the rest of a huge one.
    Bytes head(const std::string& name, std::size_t count) const {
        Bytes bytes(count);
        std::ifstream in(folder.pathOf(name), std::ios::binary);
        in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(count));
        bytes.resize(static_cast<std::size_t>(in.gcount()));
        return bytes;
    }

    std::uint64_t sizeOf(const std::string& name) const {
        return std::filesystem::file_size(folder.pathOf(name));
    }

    static test::ScreenRun run(const ToolUnderTest& tool, const std::string& keys) {
        return test::runOnScreen(keys,
                                 [&tool](Console& console) { return runTool(tool, console); });
    }

    test::TempFolder folder;
};

// The hole of a sparse file, in bytes; reads wholly inside it are answered
// with the zeros the disk would give, without reading gigabytes of them.
std::uint64_t holeStart = 0;
std::uint64_t holeEnd = 0;
sys::HostError readHoleAsZeros(sys::FileHandle handle, void* buffer, std::size_t count,
                               sys::FileOffset offset, std::size_t& got) {
    const auto at = static_cast<std::uint64_t>(offset);
    if (at >= holeStart && at + count <= holeEnd) {
        std::memset(buffer, 0, count);
        got = count;
        return 0;
    }
    return sys::realTable().readAt(handle, buffer, count, offset, got);
}

// USERS of 4 GiB and five records more: every record is counted, the users
// wholly past 4 GiB are kept and numbered in order, none is lost to a 32-bit
// size.
TEST_F(LargeBoard, SlimrollCountsAndKeepsEveryUserPast4GiB) {
#if defined(__SANITIZE_ADDRESS__)
    // The run reads and fingerprints 4 GiB, minutes under the sanitizers; the
    // normal build runs it, and the record layer's own test past 4 GiB runs here.
    GTEST_SKIP() << "4 GiB of reads under the sanitizers";
#endif
    const std::uint64_t records = k4GiB / kUser + 1 + 5;
    std::vector<std::pair<std::uint64_t, Bytes>> kept = {
        {0, test::patternBytes(kUser, 1)}, {1, keptUser(2)}, {2, keptUser(3)}};
    for (std::uint64_t r = records - 5; r < records; ++r)
        kept.emplace_back(r, keptUser(static_cast<std::uint32_t>(r)));
    ASSERT_GT((records - 5) * kUser, k4GiB);
    std::filesystem::remove(folder.pathOf("EMAIL")); // no mail to follow the users
    if (!makeSparse("USERS", records * kUser, kept, kUser))
        GTEST_SKIP() << "this file system holds no sparse file past 4 GiB";

    holeStart = 3 * kUser;
    holeEnd = (records - 5) * kUser;
    const test::ScreenRun packed = test::runOnScreen("y", [](Console& console) {
        sys::table().readAt = readHoleAsZeros;
        return runTool(toolUnderTest("slimroll"), console);
    });

    ASSERT_EQ(packed.exitStatus, 0) << packed.transcript;
    EXPECT_NE(packed.transcript.find("Original user total: " + std::to_string(records - 1) +
                                     "   New user total: " + std::to_string(kept.size() - 1)),
              std::string::npos)
        << packed.transcript;
    Bytes users;
    Bytes index;
    for (const auto& [number, bytes] : kept) {
        users.insert(users.end(), bytes.begin(), bytes.end());
        index.insert(index.end(), bytes.begin(), bytes.begin() + UserIndexRecord::kSize);
    }
    EXPECT_EQ(folder.read("USERS"), users);
    EXPECT_EQ(folder.read("USERINDX"), index);
    EXPECT_FALSE(folder.exists("EMAIL"));
}

// A USERS whose records a tool cannot number in 32 bits is refused whole, with
// one line and status 2, before anything is written. One record fewer is
// taken (and declined at the prompt, which no refusal would show).
TEST_F(LargeBoard, ToolsRefuseAUsersTooLargeToNumberBeforeAnyWrite) {
    struct Case {
        const char* name;
        const char* tool;
        std::uint64_t size;
        const char* keys;
        int status;
        const char* line; // shown on a refusal, absent otherwise
    };
    const std::uint64_t most = kMostUserRecords * kUser;
    const Case cases[] = {
        {"ZEROMARK, one record too many", "zeromark", most + kUser, "y\r", exit_status::kRefused,
         "more than ZEROMARK can number. Nothing was changed."},
        {"ZEROMARK, a partial record too many", "zeromark", most + 1, "y\r", exit_status::kRefused,
         "more than ZEROMARK can number. Nothing was changed."},
        {"ZEROMARK, the most it numbers", "zeromark", most, "n\r", 0, nullptr},
        {"SLIMROLL, one record too many", "slimroll", most + kUser, "y", exit_status::kRefused,
         "more than SLIMROLL can count; it was left as it is."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        restoreSnapshot(folder.path(), sampleBoard());
        const Bytes first = sampleBoard().files.at("USERS");
        if (!makeSparse("USERS", c.size, {{0, first}}, 1))
            GTEST_SKIP() << "this file system holds no sparse file of " << c.size << " bytes";
        const Snapshot others = [&] {
            Snapshot board = sampleBoard();
            board.files.erase("USERS");
            return board;
        }();

        const test::ScreenRun ran = run(toolUnderTest(c.tool), c.keys);

        EXPECT_EQ(ran.exitStatus, c.status) << ran.transcript;
        if (c.line != nullptr) {
            EXPECT_NE(ran.transcript.find("USERS holds more than 2147483647 records, " +
                                          std::string(c.line)),
                      std::string::npos)
                << ran.transcript;
        } else {
            EXPECT_NE(ran.transcript.find("Proceed?"), std::string::npos) << ran.transcript;
        }
        EXPECT_EQ(sizeOf("USERS"), c.size);
        EXPECT_EQ(head("USERS", first.size()), first);
        // Everything else exactly as it was, and nothing new beside it.
        std::filesystem::resize_file(folder.pathOf("USERS"), 0);
        std::filesystem::remove(folder.pathOf("USERS"));
        EXPECT_EQ(takeSnapshot(folder.path()), others);
    }
}

// An area list with more areas than TOLLSET numbers is refused for the whole
// run, before the first section's file lists are touched.
TEST_F(LargeBoard, TollsetRefusesAnAreaListTooLongToNumberBeforeAnyWrite) {
    const Bytes first = sampleBoard().files.at("AREADIR.2");
    const std::uint64_t size =
        std::uint64_t{std::numeric_limits<std::int32_t>::max()} * AreaDirRecord::kSize + 1;
    if (!makeSparse("AREADIR.2", size, {{0, first}}, 1))
        GTEST_SKIP() << "this file system holds no sparse file of " << size << " bytes";

    const test::ScreenRun ran = run(toolUnderTest("tollset"), "y\r");

    EXPECT_EQ(ran.exitStatus, exit_status::kRefused) << ran.transcript;
    EXPECT_NE(ran.transcript.find("AREADIR.2 holds more than 2147483647 areas, more than TOLLSET "
                                  "can number. Nothing was changed."),
              std::string::npos)
        << ran.transcript;
    EXPECT_EQ(ran.transcript.find("Processing"), std::string::npos) << ran.transcript;
    EXPECT_EQ(sizeOf("AREADIR.2"), size);
    std::filesystem::remove(folder.pathOf("AREADIR.2"));
    Snapshot expected = sampleBoard();
    expected.files.erase("AREADIR.2");
    EXPECT_EQ(takeSnapshot(folder.path()), expected);
}

} // namespace
} // namespace mvx::reliability
