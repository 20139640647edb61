// TOLLSET's main run and section walk, in latched use of the record-file layer.
#include "tollset.h"

#include "area_walk.h"
#include "board_lock.h"
#include "common_lines.h"
#include "config_file.h"
#include "console.h"
#include "cp437.h"
#include "dos_error.h"
#include "dos_path.h"
#include "exit_status.h"
#include "file_cost.h"
#include "file_records.h"
#include "io_status.h"
#include "program_end.h"
#include "read_only_look.h"
#include "record_file.h"
#include "script_run.h"

#include <limits>
#include <optional>
#include <vector>

namespace mvx {
namespace {

constexpr std::size_t kMaxListName = 35;
constexpr std::size_t kMaxAnswer = 255;
// Area numbers are 32-bit: they name the file lists Area1.n to Area2147483647.n.
constexpr std::uint64_t kMostAreas = std::numeric_limits<std::int32_t>::max();

const char* const kAreaLists[] = {"AREADIR.1", "AREADIR.2", "AREADIR.3", "AREADIR.4", "AREADIR.5"};

std::string areaListName(const ConfigRecord& config, std::string_view listName) {
    return areaListDir(config) + std::string(listName.substr(0, kMaxListName));
}

// The areas the walk visits, a partial last record included, as its end test counts them.
std::uint64_t areasIn(std::uint64_t bytes) {
    return bytes / AreaDirRecord::kSize + (bytes % AreaDirRecord::kSize != 0 ? 1 : 0);
}

// Why the run is refused before anything is written, if it is: an area list
// found in two spellings, neither exact, or holding more areas than can be
// numbered. The name lookup tells both, so this costs no open; a list that
// cannot be found is skipped later, as ever.
std::optional<std::string> refusalOfAreaLists(const ConfigRecord& config) {
    for (const char* list : kAreaLists) {
        const HostPath host = resolveDosPath(areaListName(config, list), Lookup::Existing);
        if (host.clash)
            return lines::twoSpellings(*host.clash);
        if (host.code == 0 && host.facts.exists &&
            areasIn(static_cast<std::uint64_t>(host.facts.size)) > kMostAreas)
            return lines::tooManyRecords(list, kMostAreas, "areas", "TOLLSET");
    }
    return std::nullopt;
}

bool declined(const std::string& answer) {
    if (answer.empty())
        return true;
    const char first = answer.front();
    return first == 'N' || first == 'n';
}

void showIntroduction(Console& console) {
    console.clearScreen();
    console.lineEnd();
    console.setColour(colour::Magenta);
    console.write("TOLLSET.EXE v1.0 - Allocates the appropriate file cost to all files.");
    console.lineEnd();
    console.lineEnd();
    console.setColour(colour::Cyan);
    console.write("   This program will go through all your files and change the file value");
    console.lineEnd();
    console.write("   from FREE to one based on it's size. The point factor is the same as ");
    console.lineEnd();
    console.write("   the one in your CONFIG.");
    console.lineEnd();
    console.lineEnd();
}

void showUploadFactorMessage(Console& console) {
    console.write("You must have set the AUTOMATIC UPLOAD FACTOR in your CONFIG to a");
    console.lineEnd();
    console.write("nonzero value.");
    console.lineEnd();
}

// Why a run for scripts has nothing to do once CONFIG.BBS is read: no area
// list that TOLLSET can open.
std::optional<std::string> nothingToWalk(const ConfigRecord& config) {
    for (int n = 1; n <= ConfigRecord::kSections; ++n)
        if (toolOpenOf(areaListName(config, kAreaLists[n - 1])).code == 0)
            return std::nullopt;
    return "No area list AREADIR.1 to AREADIR.5 can be opened in the folder \"" +
           shownText(areaListDir(config)) + "\". " + lines::kNothingChanged;
}

// What stops the run once CONFIG.BBS is read, the same for the run and its
// preview. Without a script to tell, a short CONFIG.BBS is no stop (the
// failure it latches skips section 1, as ever), the upload factor's message
// ends the run with 0, and an empty walk is simply walked.
struct Stop {
    int status = 0;
    std::string reason;
    bool factorMessage = false;
};
std::optional<Stop> stopAfterConfig(const ConfigRecord& config, bool shortConfig, bool scripted) {
    if (scripted && shortConfig)
        return Stop{exit_status::kConfigProblem, lines::configShort()};
    if (uploadFactor(config) < 1)
        return Stop{scripted ? exit_status::kConfigProblem : 0,
                    lines::uploadFactorBelowOne(uploadFactor(config)), true};
    if (const auto refusal = refusalOfAreaLists(config))
        return Stop{exit_status::kRefused, *refusal};
    if (scripted)
        if (const auto nothing = nothingToWalk(config))
            return Stop{exit_status::kNoInput, *nothing};
    return std::nullopt;
}

std::string unopenableReason(const ToolOpen& open) {
    if (open.clash)
        return describeClash(*open.clash);
    if (!open.exists)
        return "missing";
    if (open.folder)
        return "a folder";
    return open.markedReadOnly ? "marked read-only" : dos::describeCode(open.code);
}

std::string leftAsItIs(const std::string& list, const std::string& why) {
    return shownText(list) + ": " + why;
}

// "2 areas skipped (AREA2.1: missing; AREA3.1: marked read-only)", the first
// twenty named, the rest counted.
std::string skippedText(std::uint64_t count, const char* one, const char* many,
                        const std::vector<std::string>& named) {
    constexpr std::size_t kNamed = 20;
    std::string text = lines::counted(count, one, many) + " skipped";
    if (named.empty())
        return text;
    text += " (";
    for (std::size_t i = 0; i < named.size() && i < kNamed; ++i)
        text += (i == 0 ? "" : "; ") + named[i];
    if (named.size() > kNamed)
        text += "; " + std::to_string(named.size() - kNamed) + " others";
    return text + ")";
}

// The preview's lines: per section and area, the costs that change and
// every skip with its reason; and the totals the run would report.
class PreviewLines : public AreaWalkVisitor {
public:
    explicit PreviewLines(const SectionTable& sections) : sections_(sections) {}
    WalkTotals totals;

    void sectionUnopenable(int section, const std::string& list, const ToolOpen& open) override {
        if (open.exists) {
            ++totals.sectionsSkipped;
            totals.skippedSections.push_back(leftAsItIs(list, whyLeftAsItIs(list, open.code)));
        }
        line(sectionText(section, list) + ": skipped: " + unopenableReason(open));
    }
    void sectionSkipped(int section, const std::string& list, const std::string& pending) override {
        ++totals.sectionsSkipped;
        totals.skippedSections.push_back(leftAsItIs(list, kPendingFailureReason));
        line(sectionText(section, list) + ": skipped: " + pending +
             " is counted as this list's failure");
    }
    void sectionUnreadable(int section, const std::string& list, std::uint16_t code) override {
        ++totals.sections;
        line(sectionText(section, list) + ": cannot be read (" + dos::describeCode(code) + ")");
    }
    void sectionWalked(int section, const std::string& list, std::uint64_t areas) override {
        ++totals.sections;
        line(sectionText(section, list) + ": " + std::to_string(areas) + " areas");
    }
    void areaUnopenable(int, std::uint64_t area, const std::string& name, const std::string& list,
                        const ToolOpen& open) override {
        ++totals.areasSkipped;
        totals.skippedAreas.push_back(leftAsItIs(list, whyLeftAsItIs(list, open.code)));
        line("  " + areaText(area, name, list) + ": skipped: " + unopenableReason(open));
    }
    void areaSkipped(int, std::uint64_t area, const std::string& name, const std::string& list,
                     const std::string& pending) override {
        ++totals.areasSkipped;
        totals.skippedAreas.push_back(leftAsItIs(list, kPendingFailureReason));
        line("  " + areaText(area, name, list) + ": skipped: " + pending +
             " is counted as this list's failure");
    }
    void costChanges(const std::string&, std::uint64_t record, std::int16_t now, std::int16_t set,
                     std::int32_t size) override {
        changes_.push_back("    file " + std::to_string(record) + ": cost " + intToText(now) +
                           " -> " + intToText(set) + " (" + intToText(size) + " bytes)");
    }
    void areaRecosted(int, std::uint64_t area, const std::string& name, const std::string& list,
                      const RecordRead& read) override {
        ++totals.areas;
        totals.files += read.whole;
        totals.costsChanged += changes_.size();
        std::string text = "  " + areaText(area, name, list) + ": " + std::to_string(read.whole) +
                           " files, " + std::to_string(changes_.size()) + " costs to change";
        if (read.code != 0)
            text += "; a read fails there (" + std::string(dos::describeCode(read.code)) + ")";
        else if (read.tail != 0)
            text += "; its partial last record of " + std::to_string(read.tail) +
                    " bytes is left as it is";
        line(text);
        for (const std::string& change : changes_)
            line(change);
        changes_.clear();
    }
    void partialAreaRecord(int, const std::string& list, std::uint64_t record, std::uint64_t bytes,
                           const std::string& phantom) override {
        ++totals.areasSkipped;
        // The short read is the failure before the phantom's open, where that opens.
        const ToolOpen open = toolOpenOf(phantom);
        totals.skippedAreas.push_back(leftAsItIs(
            phantom, open.code == 0 ? kPendingFailureReason : whyLeftAsItIs(phantom, open.code)));
        line("  " + list + " record " + std::to_string(record) + ": skipped: a partial record of " +
             std::to_string(bytes) + " bytes, read short; " + phantom + " is not re-costed");
    }

private:
    std::string sectionText(int section, const std::string& list) const {
        return "Section " + std::to_string(section) + " (" + sections_.name(section) + "), " + list;
    }
    static std::string areaText(std::uint64_t area, const std::string& name,
                                const std::string& list) {
        return "Area " + std::to_string(area) + " (" + name + "), " + list;
    }
    static void line(const std::string& text) { program::reportLine(cp437::toUtf8(text)); }

    const SectionTable& sections_;
    std::vector<std::string> changes_;
};

// The run up to its first write, with every file opened for reading only and
// no lock made; it needs no answer, and takes the endings of a run with --yes.
int preview() {
    std::optional<NameClash> clash;
    if (const std::uint16_t code = probeConfigOpen(clash); code != 0) {
        program::reportReason(clash ? lines::twoSpellings(*clash) : configUnopenedReason(code));
        return clash ? exit_status::kRefused : kConfigMissingExitStatus;
    }
    ConfigRecord config;
    const bool shortConfig = !readConfigQuietly(config);
    if (const auto stop = stopAfterConfig(config, shortConfig, true)) {
        program::reportReason(stop->reason);
        return stop->status;
    }
    SectionTable sectionTable;
    copySectionNames(config, sectionTable);
    PreviewLines listed(sectionTable);
    walkAreas(areaListDir(config), uploadFactor(config), std::nullopt, listed);
    program::reportSummary("dry run: " + totalsLine(listed.totals, "to change"));
    return 0;
}

} // namespace

std::string totalsLine(const WalkTotals& totals, const std::string& costsVerb) {
    std::string text = lines::counted(totals.sections, "section", "sections") + ", " +
                       lines::counted(totals.areas, "area", "areas") + ", " +
                       lines::counted(totals.files, "file", "files") + ", " +
                       lines::counted(totals.costsChanged, "cost", "costs") + " " + costsVerb +
                       ", " +
                       skippedText(totals.areasSkipped, "area", "areas", totals.skippedAreas);
    if (totals.sectionsSkipped != 0)
        text += ", " +
                skippedText(totals.sectionsSkipped, "section", "sections", totals.skippedSections);
    return text;
}

std::string intToText(std::int32_t value) {
    return std::to_string(value);
}

void copySectionNames(const ConfigRecord& config, SectionTable& sectionTable) {
    for (int section = 1; section <= ConfigRecord::kSections; ++section)
        sectionTable.setName(section, sectionName(config, section));
}

void processSection(Console& console, const ConfigRecord& config, const SectionTable& sectionTable,
                    std::string_view listName, int n, WalkTotals* totals) {
    WalkTotals ignored;
    WalkTotals& done = totals != nullptr ? *totals : ignored;
    RecordFile areaList;
    const std::string path = areaListName(config, listName);
    areaList.setName(path);
    const bool failureBefore = IoStatus != 0;
    areaList.openExisting(AreaDirRecord::kSize);
    if (const std::uint16_t code = takeIoStatus(); code != 0) {
        if (totals != nullptr && resolveDosPath(path, Lookup::Existing).code == 0) {
            ++done.sectionsSkipped;
            const bool pending = failureBefore && areaList.state() == RecordFile::State::Open;
            done.skippedSections.push_back(
                leftAsItIs(path, pending ? kPendingFailureReason : whyLeftAsItIs(path, code)));
        }
        return;
    }
    ++done.sections;
    const char digit = static_cast<char>('0' + n);

    console.lineEnd();
    console.setColour(colour::Magenta);
    console.write("\xFE Processing ");
    console.flush();
    console.setColour(colour::LightMagenta);
    console.write(sectionTable.name(n));
    console.lineEnd();

    console.setColour(colour::Cyan);
    AreaDirRecord area;
    // A 32-bit area number, so that lists beyond 32,767 areas name their file
    // lists Area32768.n and on rather than wrapping to negative numbers.
    for (std::int32_t k = 1; !atEndOrFailed(areaList); ++k) {
        areaList.readRecord(area.bytes);
        console.write("   Working on: ");
        console.write(areaName(area));
        console.lineEnd();
        const std::string fileList = "AREA" + intToText(k) + "." + digit;
        RecostCounts counts;
        if (const auto clash = recostArea(fileList, uploadFactor(config), &counts)) {
            console.write("   " + describeClash(*clash) +
                          "; rename or remove one of them. That area was left as it is.");
            console.lineEnd();
        }
        if (counts.opened) {
            ++done.areas;
            done.files += counts.files;
            done.costsChanged += counts.costsChanged;
        } else {
            ++done.areasSkipped;
            done.skippedAreas.push_back(
                leftAsItIs(fileList, counts.pending ? kPendingFailureReason
                                                    : whyLeftAsItIs(fileList, counts.openCode)));
        }
    }
    areaList.close();
}

int runTollset(Console& console, const program::ToolOptions& options) {
    if (options.dryRun)
        return preview();
    const bool scripted = options.yes;
    showIntroduction(console);
    // The file lists are rewritten in the current folder: AREAS.LCK there
    // keeps a second run off them, or the folder itself where no lock file
    // can be made.
    BoardLock lock;
    switch (lock.acquire(kAreasLockName)) {
    case LockResult::Held:
        break;
    case LockResult::Busy:
        program::sayReason(console, scripted, lines::boardBusy(kAreasLockName));
        return exit_status::kBoardBusy;
    case LockResult::Unavailable:
        takeIoStatus();
        program::sayReason(console, scripted, lines::lockUnavailable(lock.reason()));
        return exit_status::kRefused;
    }
    console.setColour(colour::Yellow);
    console.write("Proceed? (y/N): ");
    console.flush();
    const std::string answer = program::answerPrompt(console, options, kMaxAnswer);
    console.setColour(colour::Magenta);
    console.lineEnd();
    if (declined(answer))
        return 0;

    ConfigRecord config;
    // loadConfig ends the program when CONFIG.BBS cannot be opened, and tells
    // a script why.
    loadConfig(config, console, scripted);
    // A short CONFIG.BBS leaves its failure latched, as loadConfig does.
    const bool shortConfig = IoStatus != 0;
    if (const auto stop = stopAfterConfig(config, shortConfig, scripted)) {
        if (stop->factorMessage) {
            showUploadFactorMessage(console);
            if (scripted)
                program::reportReason(stop->reason);
        } else {
            takeIoStatus(); // a short CONFIG.BBS must not silence the line
            program::sayReason(console, scripted, stop->reason);
        }
        return stop->status;
    }

    SectionTable sectionTable;
    copySectionNames(config, sectionTable);
    WalkTotals totals;
    for (int n = 1; n <= ConfigRecord::kSections; ++n)
        processSection(console, config, sectionTable, kAreaLists[n - 1], n, &totals);
    if (scripted)
        program::reportSummary(totalsLine(totals, "changed"));
    return 0;
}

} // namespace mvx
