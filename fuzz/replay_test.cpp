// Every corpus input and every input that ever broke a promise, replayed through each tool.
#include "fuzz_board.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

namespace mvx::fuzz {
namespace {

namespace fs = std::filesystem;

std::vector<std::uint8_t> readInput(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The corpus goes through every tool; a regression input named after its
// tool ("tollset-...") through that one.
std::vector<fs::path> inputsFor(const ToolUnderTest& tool) {
    std::vector<fs::path> inputs;
    for (const auto& entry : fs::directory_iterator(fs::path(FUZZ_INPUTS) / "corpus"))
        inputs.push_back(entry.path());
    const std::string prefix = tool.tool->name;
    for (const auto& entry : fs::directory_iterator(fs::path(FUZZ_INPUTS) / "regressions"))
        if (entry.path().filename().string().rfind(prefix + "-", 0) == 0)
            inputs.push_back(entry.path());
    std::sort(inputs.begin(), inputs.end());
    return inputs;
}

class Replay : public ::testing::TestWithParam<const ToolUnderTest*> {};

TEST_P(Replay, EveryInputKeepsTheToolsPromise) {
    const std::vector<fs::path> inputs = inputsFor(*GetParam());
    ASSERT_GE(inputs.size(), 30u);
    for (const fs::path& input : inputs) {
        SCOPED_TRACE(input.filename().string());
        const test::TempFolder folder;
        const std::vector<std::uint8_t> bytes = readInput(input);
        const Verdict verdict = runOne(*GetParam(), bytes.data(), bytes.size());
        EXPECT_TRUE(verdict.ok()) << verdict.text();
    }
}

std::vector<const ToolUnderTest*> everyTool() {
    std::vector<const ToolUnderTest*> tools;
    for (const ToolUnderTest& tool : reliability::toolsUnderTest())
        tools.push_back(&tool);
    return tools;
}

INSTANTIATE_TEST_SUITE_P(Tools, Replay, ::testing::ValuesIn(everyTool()),
                         [](const auto& param) { return std::string(param.param->title()); });

// The decoder's edits reach what they name.
TEST(DecodeBoard, EditsLandWhereTheySay) {
    EXPECT_TRUE(decodeBoard(nullptr, 0).has("USERS"));
    const std::uint8_t cut[] = {0, 0, 0x10, 0x00}; // USERS cut to 16 bytes
    EXPECT_EQ(decodeBoard(cut, sizeof cut).files.at("USERS").size(), 16u);
    const std::uint8_t gone[] = {2, 3}; // no CONFIG.BBS
    EXPECT_FALSE(decodeBoard(gone, sizeof gone).has("CONFIG.BBS"));
    const std::uint8_t number[] = {3, 2, 78, 0, 0xFF, 0x7F, 0, 0}; // EMAIL record 0's number
    const Snapshot board = decodeBoard(number, sizeof number);
    const auto& email = board.files.at("EMAIL");
    EXPECT_EQ(email[78], 0xFF);
    EXPECT_EQ(email[79], 0x7F);
}

} // namespace
} // namespace mvx::fuzz
