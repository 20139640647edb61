// Findings as lines and as one JSON document.
#include "finding.h"

#include "json_writer.h"

#include <algorithm>

namespace mvx::boardcheck {

// Error breaks out of the switch to the final return, so there is no path without a name.
const char* severityName(Severity severity) {
    switch (severity) {
    case Severity::Note:
        return "note";
    case Severity::Warning:
        return "warning";
    case Severity::Error:
        break;
    }
    return "error";
}

// The test is whether a record is present, not its value: record 0 is printed as "0", and only a
// finding about the whole file gets "-".
std::string findingLine(const Finding& finding) {
    return std::string(severityName(finding.severity)) + " " + finding.file + " " +
           (finding.record ? std::to_string(*finding.record) : std::string("-")) + ": " +
           finding.what;
}

// error, warning and note all end here with no record number. Findings stay in the order they were
// added, which is also their order in the JSON document.
void Findings::add(Severity severity, std::string file, std::optional<std::uint64_t> record,
                   std::string what) {
    findings_.push_back({severity, std::move(file), record, std::move(what)});
}

// Counted afresh on each call; no tally is kept that could drift from the list.
std::size_t Findings::count(Severity severity) const {
    return static_cast<std::size_t>(
        std::count_if(findings_.begin(), findings_.end(),
                      [&](const Finding& finding) { return finding.severity == severity; }));
}

bool Findings::needsAttention() const {
    return count(Severity::Warning) != 0 || count(Severity::Error) != 0;
}

// All three severities are listed, worst first, even when a count is zero.
JsonMembers severityCounts(const Findings& findings) {
    JsonMembers counts;
    for (const Severity severity : {Severity::Error, Severity::Warning, Severity::Note})
        counts.push_back(
            {severityName(severity), static_cast<std::int64_t>(findings.count(severity))});
    return counts;
}

// Writes the braces and the status itself and leaves the rest to writeFindingMembers, so both
// kinds of document share the same members.
void writeFindings(JsonWriter& json, const std::string& folder, int status,
                   const Findings& findings, const std::string& cannotCheck) {
    json.beginObject();
    json.key("status");
    json.number(status);
    writeFindingMembers(json, folder, findings, cannotCheck);
    json.endObject();
}

// The caller must have an object open and must close it, since only keys and values are written
// here. An empty cannotCheck becomes null.
void writeFindingMembers(JsonWriter& json, const std::string& folder, const Findings& findings,
                         const std::string& cannotCheck) {
    json.key("folder");
    json.string(folder);
    json.key("cannotCheck");
    if (cannotCheck.empty())
        json.null();
    else
        json.string(cannotCheck);
    json.key("counts");
    json.object(severityCounts(findings));
    json.key("findings");
    json.beginArray();
    for (const Finding& finding : findings.all()) {
        json.beginObject();
        json.key("severity");
        json.string(severityName(finding.severity));
        json.key("file");
        json.string(finding.file);
        json.key("record");
        // The key is written either way, so a reader finds null for a whole-file finding and 0 for
        // record 0.
        if (finding.record)
            json.number(static_cast<std::int64_t>(*finding.record));
        else
            json.null();
        json.key("what");
        json.string(finding.what);
        json.endObject();
    }
    json.endArray();
}

} // namespace mvx::boardcheck
