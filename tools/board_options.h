// The board maker's command line: make a board, report on one, or compare two.
#pragma once

#include "board_maker.h"

#include <string>
#include <vector>

namespace mvx::board {

enum class Mode { Make, Report, Diff, Help, Version };

struct Command {
    Mode mode = Mode::Make;
    BoardPlan plan;
    bool force = false;               // write into a folder that is not empty
    std::vector<std::string> folders; // one for Make and Report, two for Diff
};

// False with a message for an unknown option, a bad number, a missing folder,
// or a board that checkPlan refuses: all found before anything is written.
bool parseCommand(const std::vector<std::string>& args, Command& command, std::string& error);

extern const char* const kUsage;

} // namespace mvx::board
