// The area lists and file lists as TOLLSET walks them: whole records, missing lists, costs it would
// change, and the areas and sections it would skip, the ones a failure before them makes it skip
// included.
#include "board_checks.h"

#include "area_walk.h"
#include "board_files.h"
#include "dos_path.h"
#include "file_cost.h"
#include "file_records.h"
#include "folder_names.h"
#include "record_file.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <optional>
#include <string_view>

namespace mvx::boardcheck {
namespace {

// A list TOLLSET cannot open is skipped without a word. How much a missing
// list matters is the caller's: a board may use fewer than five sections.
void reportUnopenable(const ToolOpen& open, const std::string& file, const std::string& skipped,
                      Severity missing, Findings& findings) {
    // An area list that is no plain file refuses the whole run; a file list is
    // left as it is and named.
    if (const auto what = notAPlainFile(file)) {
        // The severity also tells which kind of list this is: sectionUnopenable passes Note for an
        // area list, areaUnopenable passes Warning for a file list. A caller that passes another
        // severity for an area list gets the file-list wording, which says the run goes on, so the
        // two have to change together.
        if (missing == Severity::Note)
            findings.error(shownName(file), *what + ", not a plain file: TOLLSET refuses to run "
                                                    "(status 2).");
        else
            findings.warning(shownName(file), *what + ", not a plain file: TOLLSET leaves " +
                                                  skipped + " as it is and names it.");
        return;
    }
    // Only an absent list takes the caller's severity. One that is there and still cannot be
    // opened is a warning for both kinds of list, as nobody leaves such a file on purpose to mark
    // an empty section.
    if (!open.exists) {
        findings.add(missing, shownName(file), std::nullopt,
                     "missing: TOLLSET skips " + skipped + ".");
        return;
    }
    // The reasons are tried from the most to the least specific: a folder that is also marked
    // read-only is called a folder, and the failure code is described only when neither of the
    // first two explains it.
    const std::string what = open.folder ? "a folder"
                             : open.markedReadOnly
                                 ? "marked read-only"
                                 : "cannot be opened: " + describeFailure(open.code);
    findings.warning(shownName(file), what +
                                          ": TOLLSET opens it for reading and writing, so it "
                                          "skips " +
                                          skipped + " without a word.");
}

std::string sectionText(int section) {
    return "section " + std::to_string(section);
}

std::string areaText(std::uint64_t area, const std::string& name) {
    return "area " + std::to_string(area) + " (" + quotedBoardText(name) + ")";
}

// One section's result, kept for noteUnlistedFileLists. The walked flag tells a list that was
// walked and holds no records from a section with no result, where nothing can be said about its
// file lists.
struct SectionWalk {
    std::uint64_t areas = 0; // records of the area list, when it was walked
    bool walked = false;
};

// TOLLSET's walk turned into findings.
class AreaFindings : public AreaWalkVisitor {
public:
    explicit AreaFindings(Findings& findings) : findings_(findings) {}
    // Filled by sectionWalked alone, so a section that has only been reported as missing or
    // skipped has no entry here. Lookups must use find, because operator[] would add an entry.
    std::map<int, SectionWalk> walks;

    void sectionUnopenable(int section, const std::string& list, const ListOpen& open) override {
        reportUnopenable(lookedAt(list, open), list, sectionText(section), Severity::Note,
                         findings_);
    }
    void sectionSkipped(int section, const std::string& list, const ListOpen&,
                        const std::string& pending) override {
        findings_.warning(shownName(list), sectionText(section) +
                                               " is skipped without a word: TOLLSET counts " +
                                               pending + " as this list's failure.");
    }
    void sectionWalked(int section, const std::string& list, std::uint64_t areas) override {
        walks[section] = {areas, true};
        if (areas == 0 && toolOpenOf(list).size == 0)
            findings_.note(shownName(list), "no areas: TOLLSET shows " + sectionText(section) +
                                                "'s header and nothing else.");
    }
    void areaUnopenable(int section, std::uint64_t area, const std::string& name,
                        const std::string& list, const ListOpen& open) override {
        reportUnopenable(lookedAt(list, open), list,
                         areaText(area, name) + " of " + sectionText(section), Severity::Warning,
                         findings_);
    }
    void areaSkipped(int, std::uint64_t area, const std::string& name, const std::string& list,
                     const ListOpen&, const std::string& pending) override {
        findings_.warning(list, areaText(area, name) +
                                    " is skipped without a word: TOLLSET counts " + pending +
                                    " as this list's failure.");
    }
    void costChanges(const std::string& list, std::uint64_t record, std::int16_t now,
                     std::int16_t set, std::int32_t size) override {
        findings_.add(Severity::Note, list, record,
                      "cost " + std::to_string(now) + ", TOLLSET would set " + std::to_string(set) +
                          " (" + std::to_string(size) + " bytes).");
    }
    void areaRecosted(int, std::uint64_t, const std::string&, const std::string& list,
                      const RecostCounts& counts) override {
        const ListEnd end = listEnd(counts);
        if (end.code != 0 && std::string_view(end.failedStep) == "read")
            findings_.warning(list, "cannot be read: " + describeFailure(end.code) +
                                        "; TOLLSET's read fails too, and is counted against "
                                        "what follows.");
        else if (end.tail != 0)
            findings_.warning(list, "a partial last record of " + std::to_string(end.tail) +
                                        " bytes behind its " + std::to_string(counts.records) +
                                        " records: TOLLSET leaves it as it is, but its short "
                                        "read is counted against what follows.");
    }
    void partialAreaRecord(int, const std::string& list, std::uint64_t record, std::uint64_t bytes,
                           const std::string& phantom, const ListOpen&) override {
        findings_.add(Severity::Warning, shownName(list), record,
                      "a partial record of " + std::to_string(bytes) +
                          " bytes: TOLLSET reads it short, shows no row for it, and does not "
                          "re-cost " +
                          phantom + ".");
    }

private:
    // Held by reference: the Findings passed to the constructor must outlive the walk.
    Findings& findings_;
};

// Area<k>.<n> in the board's folder, any case: section and area.
std::optional<std::pair<int, std::uint64_t>> fileListKey(const std::string& name) {
    // Seven characters is the shortest name that fits: AREA, one digit, a dot and the section
    // digit, as in Area7.1.
    if (name.size() < 7 || !sameNameIgnoringCase(name.substr(0, 4), "AREA"))
        return std::nullopt;
    // This finds the first dot, and the test below wants exactly one character after it, so a name
    // with a second dot is turned away. As the name starts with AREA, the dot is at index 4 or
    // later and dot - 4 cannot wrap below zero.
    const std::size_t dot = name.find('.');
    if (dot == std::string::npos || dot == 4 || dot + 2 != name.size() || name[dot + 1] < '1' ||
        name[dot + 1] > '5' || dot - 4 > 18 ||
        !std::all_of(name.begin() + 4, name.begin() + static_cast<std::ptrdiff_t>(dot),
                     [](char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; }))
        return std::nullopt;
    // At most 18 digits get this far, which a 64-bit number holds, so stoull cannot go out of
    // range. The digit test above is also what keeps AREADIR.1 out: its dot and section digit fit
    // the pattern, and only the letters DIR do not.
    const std::string digits = name.substr(4, dot - 4);
    // TOLLSET writes no leading zeros: Area07.1 is never the list of area 7.
    const std::uint64_t area = digits.size() > 1 && digits[0] == '0' ? 0 : std::stoull(digits);
    // Section first, then area. Area12.3 has 8 characters with the dot at index 6, and gives {3,
    // 12}; Area07.1 gives {1, 0}. Area 0 stands for "no record can name this", as areas count from
    // 1, and noteUnlistedFileLists relies on that.
    return std::pair{name[dot + 1] - '0', area};
}

void noteUnlistedFileLists(const std::map<int, SectionWalk>& walks, Findings& findings) {
    std::vector<std::string> unlisted;
    // Listed through the seam, which keeps the folder's access time; a folder that cannot be
    // listed has no such lists to name.
    listFolder("", [&](std::string&& name) {
        const auto key = fileListKey(name);
        if (!key)
            return true;
        const auto walk = walks.find(key->first);
        if (walk != walks.end() && walk->second.walked &&
            (key->second == 0 || key->second > walk->second.areas))
            unlisted.push_back(std::move(name));
        return true;
    });
    std::sort(unlisted.begin(), unlisted.end());
    for (const std::string& name : unlisted)
        findings.note(name, "no record of its area list names it: TOLLSET never re-costs it.");
}

} // namespace

void checkAreas(const BoardLook& look, Findings& findings) {
    if (!look.config.read || uploadFactor(look.config.record) < 1)
        return; // TOLLSET stops before the sections; CONFIG.BBS's findings say why
    const std::string prefix = areaListDir(look.config.record);
    int present = 0;
    for (int section = 1; section <= ConfigRecord::kSections; ++section)
        present += toolOpenOf(areaListPath(prefix, section)).exists ? 1 : 0;
    if (present == 0)
        findings.warning(shownName(prefix) + "AREADIR.1",
                         "no area list AREADIR.1 to AREADIR.5 is found: TOLLSET re-costs no "
                         "file.");
    // A short CONFIG.BBS leaves its short read latched for section 1.
    PendingFailure pending;
    if (look.config.isShort())
        pending = "the short read of CONFIG.BBS";
    AreaFindings walk(findings);
    walkAreas(prefix, uploadFactor(look.config.record), ListAccess::looking(), pending, walk);
    noteUnlistedFileLists(walk.walks, findings);
}

} // namespace mvx::boardcheck
