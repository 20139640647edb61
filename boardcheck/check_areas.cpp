// The area lists and file lists as TOLLSET walks them: whole records, missing lists, costs it would
// change, and the areas and sections it would skip, the ones a failure before them makes it skip
// included.
#include "board_checks.h"

#include "board_files.h"
#include "dos_path.h"
#include "file_cost.h"
#include "file_records.h"
#include "record_file.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <map>
#include <optional>

namespace mvx::boardcheck {
namespace {

// TOLLSET takes the status only right after each open, so a failure that
// happens after one open is counted against the next: that area, or after a
// section's last area the next section, is skipped without a word. The walk
// keeps why such a failure is pending.
using Pending = std::optional<std::string>;

// The name TOLLSET gives the record layer, which keeps its first 79 characters.
std::string areaListName(const std::string& prefix, int section) {
    return (prefix + "AREADIR." + std::to_string(section)).substr(0, RecordFile::kMaxNameLength);
}

std::string listNameOf(std::uint64_t area, int section) {
    return "Area" + std::to_string(area) + "." + std::to_string(section);
}

// A list TOLLSET cannot open is skipped without a word; the failed open's own
// status read clears whatever was pending. How much a missing list matters
// is the caller's: a board may use fewer than five sections.
bool reportUnopenable(const ToolOpen& open, const std::string& file, const std::string& skipped,
                      Severity missing, Findings& findings) {
    if (open.code == 0)
        return false;
    if (!open.exists) {
        findings.add(missing, file, std::nullopt, "missing: TOLLSET skips " + skipped + ".");
        return true;
    }
    findings.warning(file, std::string(open.folder ? "a folder" : "marked read-only") +
                               ": TOLLSET opens it for reading and writing, so it skips " +
                               skipped + " without a word.");
    return true;
}

// One file list: the costs TOLLSET would set, and what it leaves pending.
Pending checkFileList(const std::string& list, std::int16_t factor, Findings& findings) {
    const RecordRead read = readRecords(
        list, FileRecord::kSize, [&](std::span<const std::uint8_t> bytes, std::uint64_t i) {
            FileRecord record;
            std::copy(bytes.begin(), bytes.end(), record.bytes.begin());
            const std::int16_t now = costOf(record);
            const std::int16_t set = fileCost(fileSizeOf(record), factor);
            if (now != set)
                findings.add(Severity::Note, list, i,
                             "cost " + std::to_string(now) + ", TOLLSET would set " +
                                 std::to_string(set) + " (" + std::to_string(fileSizeOf(record)) +
                                 " bytes).");
        });
    if (read.code != 0) {
        findings.warning(list, "cannot be read: " + describeFailure(read.code) +
                                   "; TOLLSET's read fails too, and is counted against what "
                                   "follows.");
        return "a failed read of " + list;
    }
    if (read.tail == 0)
        return std::nullopt;
    findings.warning(list, "a partial last record of " + std::to_string(read.tail) +
                               " bytes behind its " + std::to_string(read.whole) +
                               " records: TOLLSET leaves it as it is, but its short read is "
                               "counted against what follows.");
    return "the partial last record of " + list;
}

struct SectionWalk {
    std::uint64_t areas = 0; // records of the area list, when it was walked
    bool walked = false;
};

SectionWalk walkSection(const std::string& prefix, int section, std::int16_t factor,
                        Pending& pending, Findings& findings) {
    SectionWalk walk;
    const std::string name = areaListName(prefix, section);
    const std::string file = shownName(name);
    const std::string sectionText = "section " + std::to_string(section);
    if (reportUnopenable(toolOpenOf(name), file, sectionText, Severity::Note, findings)) {
        pending.reset();
        return walk;
    }
    if (pending) {
        findings.warning(file, sectionText + " is skipped without a word: TOLLSET counts " +
                                   *pending + " as this list's failure.");
        pending.reset();
        return walk;
    }
    std::vector<std::string> names;
    const RecordRead read = readRecords(
        name, AreaDirRecord::kSize, [&](std::span<const std::uint8_t> bytes, std::uint64_t) {
            AreaDirRecord record;
            std::copy(bytes.begin(), bytes.end(), record.bytes.begin());
            names.push_back(areaName(record));
        });
    if (read.code != 0) {
        findings.warning(file, "cannot be read: " + describeFailure(read.code) + ".");
        return walk;
    }
    walk.walked = true;
    walk.areas = read.whole;
    if (read.whole == 0 && read.tail == 0)
        findings.note(file,
                      "no areas: TOLLSET shows " + sectionText + "'s header and nothing else.");
    for (std::uint64_t k = 1; k <= read.whole; ++k) {
        const std::string list = listNameOf(k, section);
        const std::string area =
            "area " + std::to_string(k) + " (" + quotedBoardText(names[k - 1]) + ")";
        if (reportUnopenable(toolOpenOf(list), list, area + " of " + sectionText, Severity::Warning,
                             findings)) {
            pending.reset();
            continue;
        }
        if (pending) {
            findings.warning(list, area + " is skipped without a word: TOLLSET counts " + *pending +
                                       " as this list's failure.");
            pending.reset();
            continue;
        }
        pending = checkFileList(list, factor, findings);
    }
    if (read.tail != 0) {
        // The partial record is read short; that short read is taken by the
        // open of the file list it would name, whatever was pending before.
        const std::string phantom = listNameOf(read.whole + 1, section);
        findings.add(Severity::Warning, file, read.whole,
                     "a partial record of " + std::to_string(read.tail) +
                         " bytes: TOLLSET reads it short, shows no row for it, and does not "
                         "re-cost " +
                         phantom + ".");
        pending.reset();
    }
    return walk;
}

// Area<k>.<n> in the board's folder, any case: section and area.
std::optional<std::pair<int, std::uint64_t>> fileListKey(const std::string& name) {
    if (name.size() < 7 || !sameNameIgnoringCase(name.substr(0, 4), "AREA"))
        return std::nullopt;
    const std::size_t dot = name.find('.');
    if (dot == std::string::npos || dot == 4 || dot + 2 != name.size() || name[dot + 1] < '1' ||
        name[dot + 1] > '5' || dot - 4 > 18 ||
        !std::all_of(name.begin() + 4, name.begin() + static_cast<std::ptrdiff_t>(dot),
                     [](char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; }))
        return std::nullopt;
    const std::string digits = name.substr(4, dot - 4);
    // TOLLSET writes no leading zeros: Area07.1 is never the list of area 7.
    const std::uint64_t area = digits.size() > 1 && digits[0] == '0' ? 0 : std::stoull(digits);
    return std::pair{name[dot + 1] - '0', area};
}

void noteUnlistedFileLists(const std::map<int, SectionWalk>& walks, Findings& findings) {
    std::vector<std::string> unlisted;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(".", error)) {
        const std::string name = entry.path().filename().string();
        const auto key = fileListKey(name);
        if (!key)
            continue;
        const auto walk = walks.find(key->first);
        if (walk != walks.end() && walk->second.walked &&
            (key->second == 0 || key->second > walk->second.areas))
            unlisted.push_back(name);
    }
    std::sort(unlisted.begin(), unlisted.end());
    for (const std::string& name : unlisted)
        findings.note(name, "no record of its area list names it: TOLLSET never re-costs it.");
}

} // namespace

void checkAreas(const BoardLook& look, Findings& findings) {
    if (!look.config.read || uploadFactor(look.config.record) < 1)
        return; // TOLLSET stops before the sections; CONFIG.BBS's findings say why
    const std::string prefix = areaListDir(look.config.record);
    const std::int16_t factor = uploadFactor(look.config.record);
    int present = 0;
    for (int section = 1; section <= ConfigRecord::kSections; ++section)
        present += toolOpenOf(areaListName(prefix, section)).exists ? 1 : 0;
    if (present == 0)
        findings.warning(shownName(prefix) + "AREADIR.1",
                         "no area list AREADIR.1 to AREADIR.5 is found: TOLLSET re-costs no "
                         "file.");
    // A short CONFIG.BBS leaves its short read latched for section 1.
    Pending pending;
    if (look.config.isShort())
        pending = "the short read of CONFIG.BBS";
    std::map<int, SectionWalk> walks;
    for (int section = 1; section <= ConfigRecord::kSections; ++section)
        walks[section] = walkSection(prefix, section, factor, pending, findings);
    noteUnlistedFileLists(walks, findings);
}

} // namespace mvx::boardcheck
