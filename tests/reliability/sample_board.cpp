// The sample board, the tools' runs over it, and the figures file.
#include "sample_board.h"

#include "tool_promises.h"

#include "screen_run.h"
#include "temp_folder.h"
#include "test_board.h"
#include "tool_main.h"
#include "tool_registry.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>

namespace mvx::reliability {

namespace {

// The fixed seed and sizes are there so that repeated calls plan the same board. The snapshot is
// taken while the temporary folder is still in scope, so callers keep the contents and need no
// folder.
Snapshot makeSampleBoard(const std::string& emailDir) {
    const test::TempFolder folder;
    board::BoardPlan plan;
    plan.seed = 7;
    plan.users = 6;
    plan.deletedFraction = 0.34;
    plan.mails = 8;
    plan.sections = 2;
    plan.areasPerSection = 2;
    plan.filesPerArea = 3;
    plan.uploadFactor = 3;
    plan.emailDir = emailDir;
    EXPECT_TRUE(test::makeTestBoard(plan, folder.pathOf("board")));
    return takeSnapshot(folder.pathOf("board"));
}

} // namespace

// Built on the first call and shared from then on; tests restore it into folders of their own, so
// the reference stays valid and the board unchanged.
const Snapshot& sampleBoard() {
    static const Snapshot kBoard = makeSampleBoard("");
    return kBoard;
}

// Same plan and seed as sampleBoard(); just the folder given for EMAIL differs.
const Snapshot& sampleBoardWithMailElsewhere() {
    static const Snapshot kBoard = makeSampleBoard("MAIL\\");
    return kBoard;
}

const std::vector<ToolUnderTest>& toolsUnderTest() {
    static const std::vector<ToolUnderTest> kTools = [] {
        std::vector<ToolUnderTest> list;
        for (const program::Tool* tool : program::registeredTools()) {
            // A registered tool with no row in toolPromises() stays listed with null checks and
            // counts as changing the board.
            ToolUnderTest row{tool, nullptr, nullptr, true};
            for (const PromiseRow& promised : toolPromises())
                if (promised.name == tool->name) {
                    const Promise promise = promised.promise();
                    row = {tool, promise.check, promise.checkFinished, promise.changesBoard};
                }
            list.push_back(row);
        }
        return list;
    }();
    return kTools;
}

// The result is a reference into the static list, so an unknown name has nothing to return and
// ends the process.
const ToolUnderTest& toolUnderTest(std::string_view name) {
    for (const ToolUnderTest& tool : toolsUnderTest())
        if (tool.tool->name == name)
            return tool;
    std::fprintf(stderr, "no tool named %.*s is registered\n", static_cast<int>(name.size()),
                 name.data());
    std::abort();
}

int runTool(const ToolUnderTest& tool, Console& console) {
    return program::runTool(*tool.tool, console);
}

void skipDiskFlushes() {
    sys::table().sync = [](sys::FileHandle) { return sys::HostError{0}; };
}

CallCounts callsOfACleanRun(const ToolUnderTest& tool) {
    const test::TempFolder folder;
    restoreSnapshot(folder.path(), sampleBoard());
    CallCounts counts;
    const test::ScreenRun run = test::runOnScreen("y", [&tool, &counts](Console& console) {
        skipDiskFlushes();
        // Reset after the board is restored and read straight after the tool returns, so the
        // counts cover the tool's run alone.
        sys::resetCallCounts();
        const int status = runTool(tool, console);
        counts.total = sys::callCount();
        for (int kind = 0; kind < sys::kCallKinds; ++kind)
            counts.byKind[static_cast<std::size_t>(kind)] =
                sys::callCount(static_cast<sys::Call>(kind));
        return status;
    });
    EXPECT_EQ(run.exitStatus, 0) << run.transcript;
    return counts;
}

// Does nothing when the variable is unset or empty. Appending lets successive calls add lines to
// one file.
void recordFigure(const std::string& line) {
    const char* file = std::getenv("MORVALUX_RELIABILITY_FIGURES");
    if (file == nullptr || *file == '\0')
        return;
    std::ofstream out(file, std::ios::binary | std::ios::app);
    out << line << '\n';
}

} // namespace mvx::reliability
