// Finding: one thing boardcheck has to say about a board file, and the list a check gathers.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "json_writer.h"

namespace mvx::boardcheck {

enum class Severity : std::uint8_t {
    Note,    // worth knowing; the tools do what the operator expects
    Warning, // a tool would skip something without a word, or files disagree
    Error,   // a tool would refuse, stop, or do harm to the board's data
};

const char* severityName(Severity severity);

struct Finding {
    Severity severity = Severity::Note;
    std::string file;                    // the name as the tools form it
    std::optional<std::uint64_t> record; // none: the finding is about the whole file
    std::string what;
};

// "severity file record: what", the record shown as "-" for the whole file.
std::string findingLine(const Finding& finding);

class Findings {
public:
    void add(Severity severity, std::string file, std::optional<std::uint64_t> record,
             std::string what);
    void error(std::string file, std::string what) {
        add(Severity::Error, std::move(file), std::nullopt, std::move(what));
    }
    void warning(std::string file, std::string what) {
        add(Severity::Warning, std::move(file), std::nullopt, std::move(what));
    }
    void note(std::string file, std::string what) {
        add(Severity::Note, std::move(file), std::nullopt, std::move(what));
    }

    const std::vector<Finding>& all() const { return findings_; }
    std::size_t count(Severity severity) const;
    // Warnings and errors make a board need attention; notes never do.
    bool needsAttention() const;

private:
    std::vector<Finding> findings_;
};

// The exit statuses of a check.
inline constexpr int kClean = 0;
inline constexpr int kFindings = 1;
inline constexpr int kCannotCheck = 2;
// The folder holds no board: neither CONFIG.BBS nor USERS (the tools' own status for a missing
// USERS).
inline constexpr int kNoBoard = 66;

// The whole check of one folder as one JSON object, its status and its
// members (their shape is in boardcheck(1) and docs/guides/json.md); the members
// alone, for a document that has the status already; and the findings'
// number of each severity.
void writeFindings(JsonWriter& json, const std::string& folder, int status,
                   const Findings& findings, const std::string& cannotCheck);
void writeFindingMembers(JsonWriter& json, const std::string& folder, const Findings& findings,
                         const std::string& cannotCheck);
JsonMembers severityCounts(const Findings& findings);

} // namespace mvx::boardcheck
