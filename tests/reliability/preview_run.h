// The preview-against-run cases: a board arranged for each, and the check that a tool's preview
// ends as its run; shared by the cases every host can arrange and those only POSIX can.
#pragma once

#include "test_board.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace mvx::previews {

// What a case set up and takes down again: a mount, an attribute, a lock held.
class Arranged {
public:
    Arranged() = default;
    explicit Arranged(std::function<void()> undo) : undo_(std::move(undo)) {}
    ~Arranged() {
        if (undo_)
            undo_();
    }
    Arranged(Arranged&&) = default;
    Arranged& operator=(Arranged&&) = default;

private:
    std::function<void()> undo_;
};
using Arrangement = std::unique_ptr<Arranged>;

inline Arrangement done() {
    return std::make_unique<Arranged>();
}

struct Case {
    const char* name;
    std::function<Arrangement(const std::string& board)> arrange;
    bool needsRoot = false;
    int asUser = -1; // a user other than root, who cannot keep access times as they were
    std::uint64_t configBytes = 5633;
    std::int16_t uploadFactor = 10;
    // TOLLSET's status, which its preview and run must both give; -1: whatever they agree on.
    int tollsetStatus = -1;
};

// The cases any host can arrange (preview_test.cpp), and those that need names told apart by
// case, named pipes, symbolic links, flock, holder processes, attributes, mounts or other users
// (preview_posix_test.cpp).
std::vector<Case> portableCases();
std::vector<Case> posixCases();

board::BoardPlan planFor(const Case& c);

// A preview on the board the case arranges, against the run it foresees.
void expectPreviewEndsAsItsRun(const Case& c, const char* tool);

inline constexpr const char* kTools[] = {"zeromark", "tollset", "slimroll"};

} // namespace mvx::previews
