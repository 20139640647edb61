// Entering the board's folder that -C names, before a program opens anything of the board.
#pragma once

#include <string>
#include <vector>

namespace mvx::program {

// Makes each folder in turn the current one, each found from the one before
// (as make -C and git -C do), through the seam. Empty when every one was
// entered; otherwise why the first that could not be entered was not, naming
// it as given: "cannot enter the folder '/srv/bbs': no such folder".
std::string enterFolders(const std::vector<std::string>& folders);

} // namespace mvx::program
