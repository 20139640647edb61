// Entering the board's folder that -C names, before a program opens anything of the board.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace mvx::program {

// Makes each folder in turn the current one, each found from the one before
// (as make -C and git -C do), through the seam. Empty when every one was
// entered; otherwise why the first that could not be entered was not, naming
// it as given: "cannot enter the folder '/srv/bbs': no such folder".
std::string enterFolders(const std::vector<std::string>& folders);

// The first operand that names an existing folder (as a DOS-style name, found as the tools find
// names), for a tool that takes no folder: typed after the command it was meant as the board,
// which only -C names. Operands of nothing but spaces are none.
std::optional<std::string> folderAmongOperands(const std::vector<std::string>& operands);

} // namespace mvx::program
