// Other processes at work on the board's files: a run writes none of the files one holds.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace mvx::program {

// A file a run would change: the name its lines show, and the host path the system knows.
struct BoardFile {
    std::string shown;
    std::string path;
};

// What one look at the system found.
struct InUseLook {
    // The first file held by another process (open for writing, or locked), in the order asked:
    // the line that refuses the run; empty when none was found.
    std::string refusal;
    std::string heldFile; // that file, as it was asked for
    std::string heldBy;   // who holds it: "open for writing by process 1234 (dosemu)"
    // Some processes could not be looked at (another user's): a holder among them goes unseen.
    bool partial = false;
};

// One look at the whole system for all the files at once, whatever their number; a look that
// fails is one that could not see everything. Files not there are held by none.
InUseLook lookForHolders(const std::vector<BoardFile>& files);
// The same for files given by their DOS names, found as the run finds them.
InUseLook lookForHolders(const std::vector<std::string>& dosNames);

} // namespace mvx::program
