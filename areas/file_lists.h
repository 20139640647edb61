// The file lists a TOLLSET run would re-cost, found as its walk finds them, for the look at who
// else holds them.
#pragma once

#include "board_in_use.h"

#include <string>
#include <vector>

namespace mvx {

// Every file list there under the five area lists in areaListDir, up to each list's last
// area (a partial last record counted, as the walk counts it); a list or an area list that is
// no plain file is left out, as the walk never opens it.
std::vector<program::BoardFile> fileListsToRecost(const std::string& areaListDir);

} // namespace mvx
