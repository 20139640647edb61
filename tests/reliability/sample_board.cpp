// The sample board, the tools' runs over it, and the figures file.
#include "sample_board.h"

#include "board_maker.h"
#include "screen_run.h"
#include "slimroll.h"
#include "temp_folder.h"
#include "tollset.h"
#include "zeromark.h"

#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <gtest/gtest.h>
#include <unistd.h>

namespace mvx::reliability {

const Snapshot& sampleBoard() {
    static const Snapshot board = [] {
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
        std::string error;
        EXPECT_TRUE(board::makeBoard(plan, folder.pathOf("board"), error)) << error;
        return takeSnapshot(folder.pathOf("board"));
    }();
    return board;
}

const char* toolName(Tool tool) {
    switch (tool) {
    case Tool::Zeromark:
        return "ZEROMARK";
    case Tool::Tollset:
        return "TOLLSET";
    case Tool::Slimroll:
        return "SLIMROLL";
    }
    return "?";
}

int runTool(Tool tool, Console& console) {
    switch (tool) {
    case Tool::Zeromark:
        return runZeromark(console, {});
    case Tool::Tollset:
        return runTollset(console, {});
    case Tool::Slimroll:
        return runSlimroll(console, {});
    }
    return -1;
}

Verdict checkTool(Tool tool, const Snapshot& before, const Snapshot& after, const RunEnd& end,
                  Leftovers leftovers) {
    switch (tool) {
    case Tool::Zeromark:
        return checkZeromark(before, after, end);
    case Tool::Tollset:
        return checkTollset(before, after, end);
    case Tool::Slimroll:
        return checkSlimroll(before, after, end, leftovers);
    }
    return {};
}

void skipDiskFlushes() {
    sys::table().sync = [](sys::FileHandle) { return sys::HostError{0}; };
}

CallCounts callsOfACleanRun(Tool tool) {
    const test::TempFolder folder;
    restoreSnapshot(folder.path(), sampleBoard());
    const std::string countFile = folder.pathOf("CALLS.TXT");
    const test::ScreenRun run = test::runOnScreen("y", [tool, &countFile](Console& console) {
        skipDiskFlushes();
        sys::resetCallCounts();
        const int status = runTool(tool, console);
        std::ofstream out(countFile);
        out << sys::callCount();
        for (int kind = 0; kind < sys::kCallKinds; ++kind)
            out << ' ' << sys::callCount(static_cast<sys::Call>(kind));
        return status;
    });
    EXPECT_EQ(run.exitStatus, 0) << run.transcript;
    CallCounts counts;
    std::ifstream in(countFile);
    in >> counts.total;
    for (auto& count : counts.byKind)
        in >> count;
    std::remove(countFile.c_str());
    return counts;
}

void recordFigure(const std::string& line) {
    const char* file = std::getenv("MORVALUX_RELIABILITY_FIGURES");
    if (file == nullptr || *file == '\0')
        return;
    const int fd = ::open(file, O_WRONLY | O_CREAT | O_APPEND, 0644);
    if (fd < 0)
        return;
    const std::string text = line + "\n";
    [[maybe_unused]] const ssize_t put = ::write(fd, text.data(), text.size());
    ::close(fd);
}

} // namespace mvx::reliability
