// runOnPty: runs a built program on a pseudo-terminal, types keys when texts appear, and gives
// back what a real terminal would show.
//
// The screen is rendered by libvterm as an xterm-like terminal would: each
// row as UTF-8 text, each cell's foreground as a PC colour 0 to 15 (or
// kTerminalColour where the program never set one), the cursor, and the exit
// status. The run never hangs: past the overall timeout the program is
// killed and the run says so.
//
// A run with a job step (awaitStop, foreground, background) has the program
// as the foreground job of a small shell on the terminal, as an interactive
// shell runs it: in a process group of its own, which the suspend key stops
// and the shell continues; when the job stops, the shell takes the terminal
// back.
#pragma once

#include "program_run.h"

#include <csignal>
#include <string>
#include <vector>

namespace mvx::test {

// The foreground the terminal had before the program set any colour.
inline constexpr int kTerminalColour = -1;
// A colour outside the 16 PC colours (an RGB or 256-colour pen).
inline constexpr int kOtherColour = -2;

struct PtyStep {
    enum class Job {
        None,
        // The step waits until the program has stopped and notes the
        // stopping signal and the terminal's modes (PtyRun::stops).
        AwaitStop,
        // The shell's fg: the terminal given to the job, which is continued.
        Foreground,
        // The shell's bg: the job continued, the terminal kept by the shell.
        Background,
        // The terminal's modes are noted (PtyRun::notedModes).
        NoteModes,
    };

    // The step waits until this text (UTF-8) stands in one row of the
    // screen (at the start of row `row` when that is not 0); empty: no wait.
    std::string waitFor;
    // Then releases the program held at the gate whose FIFO this is (ProgramGate::path), the
    // step waiting until the program is held there. A gate that holds more than once needs a
    // step between two releases that waits for what the program shows after the first, so that
    // the second finds it at its next hold, not still leaving the one before.
    std::string release;
    // then types these bytes,
    std::string keys;
    // and then sends this signal to the program (0: none),
    int signal = 0;
    // or does this.
    Job job = Job::None;
    int row = 0;

    static PtyStep type(std::string waitFor, std::string keys) {
        PtyStep step = awaiting(std::move(waitFor), Job::None);
        step.keys = std::move(keys);
        return step;
    }
    static PtyStep raise(std::string waitFor, int signal) {
        PtyStep step = awaiting(std::move(waitFor), Job::None);
        step.signal = signal;
        return step;
    }
    static PtyStep releaseGate(std::string gate) {
        PtyStep step = awaiting({}, Job::None);
        step.release = std::move(gate);
        return step;
    }
    static PtyStep awaitStop() { return awaiting({}, Job::AwaitStop); }
    static PtyStep foreground(std::string waitFor = {}) {
        return awaiting(std::move(waitFor), Job::Foreground);
    }
    static PtyStep background() { return awaiting({}, Job::Background); }
    static PtyStep noteModes(std::string waitFor) {
        return awaiting(std::move(waitFor), Job::NoteModes);
    }
    // The same step, its text awaited at the start of this row.
    PtyStep onRow(int startOf) const {
        PtyStep step = *this;
        step.row = startOf;
        return step;
    }

private:
    static PtyStep awaiting(std::string text, Job what) {
        PtyStep step;
        step.waitFor = std::move(text);
        step.job = what;
        return step;
    }
};

struct PtyOptions {
    int columns = 80;
    int rows = 25;
    // Generous: a run only takes this long when something is wrong.
    int timeoutMs = 30000;
};

struct PtyModes {
    // The modes the terminal had before the program started.
    bool asFound = false;
    // Keys one at a time and without echo (neither ICANON nor ECHO).
    bool raw = false;
};

struct PtyStop {
    int signal = 0;
    PtyModes modes;          // while stopped
    std::size_t written = 0; // the bytes of PtyRun::out the program had written by then
};

// A run's end as every run's (out: every byte the program wrote to the
// terminal; err stays empty), and the terminal as the program left it.
struct PtyRun : ProgramRun {
    std::size_t stepsDone = 0;
    std::vector<std::string> rows;         // UTF-8, trailing spaces removed
    std::vector<std::vector<int>> colours; // per row, per column
    int cursorColumn = 0;                  // from 1
    int cursorRow = 0;                     // from 1
    // The terminal's modes after the program ended are those it started with.
    bool modesRestored = false;
    // The pen's foreground is the terminal's own again at the end.
    bool colourRestored = false;
    std::vector<PtyStop> stops;       // one for each awaitStop step
    std::vector<PtyModes> notedModes; // one for each noteModes step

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
