// The JSON document of a run or a report: its common members, then the program's own.
#include "json_report.h"

#include <filesystem>
#include <system_error>

namespace mvx::program {

std::string absoluteFolder(const std::vector<std::string>& folders) {
    std::error_code error;
    std::filesystem::path reached = std::filesystem::current_path(error);
    for (const std::string& folder : folders)
        reached /= folder; // an absolute one starts afresh, as entering it does
    std::filesystem::path normal = reached.lexically_normal();
    if (!normal.has_filename() && normal.has_relative_path())
        normal = normal.parent_path(); // "/srv/bbs/" from a "." at the end
    return normal.string();
}

std::string jsonReportText(const JsonReport& report,
                           const std::function<void(JsonWriter&)>& extra) {
    JsonWriter json;
    json.beginObject();
    json.key("tool");
    json.string(report.tool);
    json.key("mode");
    json.string(report.mode);
    json.key("status");
    json.number(report.status);
    json.key("reasons");
    json.beginArray();
    for (const std::string& reason : report.reasons)
        json.string(reason);
    json.endArray();
    json.key("summary");
    if (report.summary)
        json.object(*report.summary);
    else
        json.null();
    json.key("changes");
    json.beginArray();
    for (const JsonMembers& change : report.changes)
        json.object(change);
    json.endArray();
    json.key("board");
    if (report.board.empty())
        json.null();
    else
        json.string(report.board);
    if (extra)
        extra(json);
    json.endObject();
    return json.text() + "\n";
}

} // namespace mvx::program
