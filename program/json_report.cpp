// The JSON document of a run or a report: its common members, then the program's own.
#include "json_report.h"

namespace mvx::program {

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
    if (extra)
        extra(json);
    json.endObject();
    return json.text() + "\n";
}

} // namespace mvx::program
