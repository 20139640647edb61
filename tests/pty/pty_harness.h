// runOnPty: runs a built program on a pseudo-terminal, types keys when texts appear, and gives
// back what a real terminal would show.
//
// The screen is rendered by libvterm as an xterm-like terminal would: each
// row as UTF-8 text, each cell's foreground as a PC colour 0 to 15 (or
// kTerminalColour where the program never set one), the cursor, and the exit
// status. The run never hangs: past the overall timeout the program is
// killed and the run says so.
#pragma once

#include <csignal>
#include <string>
#include <vector>

namespace mvx::test {

// The foreground the terminal had before the program set any colour.
inline constexpr int kTerminalColour = -1;
// A colour outside the 16 PC colours (an RGB or 256-colour pen).
inline constexpr int kOtherColour = -2;

struct PtyStep {
    // The step waits until this text (UTF-8) stands in one row of the
    // screen; empty: no wait.
    std::string waitFor;
    // Then types these bytes,
    std::string keys;
    // and then sends this signal to the program (0: none).
    int signal = 0;

    static PtyStep type(std::string waitFor, std::string keys) {
        return PtyStep{std::move(waitFor), std::move(keys), 0};
    }
    static PtyStep raise(std::string waitFor, int signal) {
        return PtyStep{std::move(waitFor), {}, signal};
    }
};

struct PtyOptions {
    int columns = 80;
    int rows = 25;
    // Generous: a run only takes this long when something is wrong.
    int timeoutMs = 30000;
};

struct PtyRun {
    int exitStatus = -1; // the exit status, 128 + signal when killed by one, -1 at the timeout
    bool timedOut = false;
    std::size_t stepsDone = 0;
    std::vector<std::string> rows;         // UTF-8, trailing spaces removed
    std::vector<std::vector<int>> colours; // per row, per column
    int cursorColumn = 0;                  // from 1
    int cursorRow = 0;                     // from 1
    // The terminal's modes after the program ended are those it started with.
    bool modesRestored = false;
    // The pen's foreground is the terminal's own again at the end.
    bool colourRestored = false;
    std::string output; // every byte the program wrote

    const std::string& row(int r) const { return rows.at(static_cast<std::size_t>(r - 1)); }
    int colourAt(int column, int row) const {
        return colours.at(static_cast<std::size_t>(row - 1))
            .at(static_cast<std::size_t>(column - 1));
    }
    // The rows joined with "\n", for failure messages.
    std::string screen() const;
};

// Runs program with args in workingDir. The environment is TERM=xterm,
// LANG=C.UTF-8, PATH and the sanitizers' options, changed by env entries:
// "NAME=VALUE" sets, a bare "NAME" removes.
PtyRun runOnPty(const std::string& program, const std::vector<std::string>& args,
                const std::string& workingDir, const std::vector<std::string>& env,
                const std::vector<PtyStep>& steps, const PtyOptions& options = {});

// The path of a program built into the build's bin folder, such as "zeromark".
std::string builtProgram(const std::string& name);

} // namespace mvx::test
