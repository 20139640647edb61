// The one shape of every JSON document of the programs' runs and reports (docs/guides/json.md).
#pragma once

#include "json_writer.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace mvx::program {

// The members every document has, in their order; a program may add members
// of its own after them.
struct JsonReport {
    std::string tool;                   // "tollset", "boardcheck"
    std::string mode;                   // "dry-run", "yes"; boardcheck's "report", "diff"
    int status = 0;                     // the exit status
    std::vector<std::string> reasons;   // the lines of standard error, without the program's name
    std::optional<JsonMembers> summary; // the summary's counts; null when there is no summary
    std::vector<JsonMembers> changes;   // typed objects, each with its "type" first
    // The board's folder, absolute ("/srv/bbs"), written after "changes"; null where a
    // document covers no one board (boardcheck over several folders).
    std::string board = {};
};

// The folder that entering folders one after the other reaches (-C a -C b: b inside a), from
// the current one, absolute; for "board", which names it even when it cannot be entered.
std::string absoluteFolder(const std::vector<std::string>& folders);

// The document on one line, with its line end. extra, when given, writes
// the program's own members (a key and its value each).
std::string jsonReportText(const JsonReport& report,
                           const std::function<void(JsonWriter&)>& extra = {});

} // namespace mvx::program
