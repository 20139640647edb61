// A run of TOLLSET binds the line hooks at start-up and never reaches the serial driver.
#include "fossil.h"
#include "line_hooks.h"
#include "screen_run.h"
#include "scripted_driver.h"
#include "test_board.h"
#include "tollset.h"
#include "tool_main.h"

#include <gtest/gtest.h>

#include <string>

namespace mvx {
namespace {

using test::InstalledDriver;
using test::ScriptedDriver;

constexpr int kHooksUnbound = 101;
constexpr int kDriverCalled = 102;

// TOLLSET's start-up and main run as its program makes them (its row's
// set-up and run), with a recording driver in place of the host's; the
// run's status says what it found.
test::ScreenRun runTollsetOnRecordingDriver(const std::string& keys) {
    return test::runOnScreen(keys, [](Console& console) {
        ScriptedDriver driver;
        InstalledDriver installed(&driver);
        receiveCharHook = nullptr;
        driverInfoHook = nullptr;
        hangUpHook = nullptr;

        const int status = program::runTool(tollset::tool(), console);

        if (receiveCharHook != &receiveWait || driverInfoHook != &driverInfoText ||
            hangUpHook != &hangUp)
            return kHooksUnbound;
        if (!driver.calls.empty())
            return kDriverCalled;
        return status;
    });
}

TEST(TollsetLine, RunBindsTheHooksAndMakesNoDriverCall) {
    struct Case {
        const char* name;
        std::int16_t uploadFactor;
        std::string keys;
        bool recosts;
    };
    const Case cases[] = {{"full run", 1, "y\r", true},
                          {"declined", 1, "n\r", false},
                          {"upload factor below 1", 0, "y\r", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempFolder folder;
        test::BoardConfig board;
        board.uploadFactor = c.uploadFactor;
        folder.write("CONFIG.BBS", test::configBytes(board));
        folder.write("AREADIR.1", test::areaListBytes({"Uploads"}));
        folder.write("Area1.1", test::fileListBytes({{3000, 0}}));

        const test::ScreenRun run = runTollsetOnRecordingDriver(c.keys);

        EXPECT_EQ(run.exitStatus, 0);
        EXPECT_EQ(test::costAt(folder.read("Area1.1"), 0), c.recosts ? 3 : 0);
    }
}

} // namespace
} // namespace mvx
