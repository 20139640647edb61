// TOLLSET's run and its preview, one pass: the dialogue, the stops before the walk, and the walk
// over the sections as the run tells it.
#include "tollset.h"

#include "area_walk.h"
#include "board_folder.h"
#include "board_in_use.h"
#include "board_lock.h"
#include "common_lines.h"
#include "config_file.h"
#include "console.h"
#include "dos_error.h"
#include "dos_path.h"
#include "exit_status.h"
#include "file_cost.h"
#include "file_entries.h"
#include "file_lists.h"
#include "file_records.h"
#include "io_status.h"
#include "read_only_look.h"
#include "run.h"
#include "walk_record.h"

#include <limits>
#include <optional>
#include <vector>

namespace mvx::tollset {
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

// A file list the run would re-cost in place that has more than one name:
// the new costs would show under every name, a snapshot's included. Each
// list is written as its area comes, so every one of them is looked at
// before the first is written: the whole run is refused, not the one area.
// The lists looked at are those of the whole areas of every area list the
// run's open would take (a plain file not marked read-only), whether or not
// a failure pending at that area would skip it: a snapshot is never worth
// that bet. One lookup per area, which costs no open.
std::optional<std::string> refusalOfSharedLists(const ConfigRecord& config) {
    for (int n = 1; n <= ConfigRecord::kSections; ++n) {
        const HostPath host = resolveDosPath(areaListName(config, kAreaLists[n - 1]),
                                             Lookup::Existing, FinalLink::NotFollowed);
        if (host.code != 0 || !host.facts.isPlainFile || !host.facts.writable)
            continue;
        const auto areas = static_cast<std::uint64_t>(host.facts.size) / AreaDirRecord::kSize;
        for (std::uint64_t k = 1; k <= areas; ++k) {
            const std::string list = fileListName(k, n);
            const HostPath found = resolveDosPath(list, Lookup::Existing, FinalLink::NotFollowed);
            if (found.code == 0 && found.facts.isPlainFile && found.facts.writable &&
                found.facts.names > 1)
                return lines::severalNames(list, found.facts.names, "TOLLSET");
        }
    }
    return std::nullopt;
}

// Why the run is refused before anything is written, if it is: an area list
// found in two spellings, neither exact, or holding more areas than can be
// numbered. The name lookup tells both, so this costs no open; a list that
// cannot be found is skipped later, as ever.
std::optional<std::string> refusalOfAreaLists(const ConfigRecord& config) {
    for (const char* list : kAreaLists) {
        const std::string name = areaListName(config, list);
        const HostPath host = resolveDosPath(name, Lookup::Existing, FinalLink::NotFollowed);
        if (host.clash)
            return lines::twoSpellings(*host.clash);
        // TOLLSET opens its area lists for reading and writing: never through a
        // link, never anything but a plain file.
        if (host.code == 0 && host.facts.kind != sys::EntryKind::PlainFile &&
            host.facts.kind != sys::EntryKind::Folder)
            return lines::notAPlainFile(RefusedEntry{name, host.facts.kind});
        if (host.code == 0 && host.facts.exists &&
            areasIn(static_cast<std::uint64_t>(host.facts.size)) > kMostAreas)
            return lines::tooManyRecords(list, kMostAreas, "areas", "TOLLSET");
    }
    return refusalOfSharedLists(config);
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
    console.setColour(colour::kMagenta);
    console.write("TOLLSET.EXE v1.0 - Allocates the appropriate file cost to all files.");
    console.lineEnd();
    console.lineEnd();
    console.setColour(colour::kCyan);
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

// The area lists' folder on a drive that names no folder: no section can be walked.
std::optional<std::string> unmappedAreaListDrive(const ConfigRecord& config) {
    return lines::onUnmappedDrive("The area-list folder", areaListDir(config));
}

// Why a run for scripts has nothing to do once CONFIG.BBS is read: no area
// list that TOLLSET can open.
std::optional<std::string> nothingToWalk(const ConfigRecord& config) {
    for (int n = 1; n <= ConfigRecord::kSections; ++n)
        if (toolOpenOf(areaListName(config, kAreaLists[n - 1])).code == 0)
            return std::nullopt;
    if (const auto drive = unmappedAreaListDrive(config))
        return *drive + " " + lines::kNothingChanged;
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
std::optional<Stop> stopAfterConfig(const program::Run& run, const ConfigRecord& config,
                                    bool shortConfig) {
    if (run.scripted() && shortConfig)
        return Stop{exit_status::kConfigProblem, lines::configShort()};
    if (uploadFactor(config) < 1)
        return Stop{run.scripted() ? exit_status::kConfigProblem : 0,
                    lines::uploadFactorBelowOne(uploadFactor(config)), true};
    if (const auto refusal = refusalOfAreaLists(config))
        return Stop{exit_status::kRefused, *refusal};
    if (run.scripted())
        if (const auto nothing = nothingToWalk(config))
            return Stop{exit_status::kNoInput, *nothing};
    return std::nullopt;
}

std::string leftAsItIs(const std::string& list, const std::string& why) {
    return shownText(list) + ": " + why;
}

// Why a list whose pass failed part-way is not whole: "a failed write: ...".
std::string failedStepReason(const char* step, std::uint16_t code) {
    return std::string("a failed ") + step + ": " + dos::describeCode(code);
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

// The line that tells a run is not whole: "2 file lists cannot be re-costed and are left as
// they are: AREA2.1: sharing violation: ...; AREA3.1: a failure in the list before it.", the
// same words for the run and its preview.
std::optional<std::string> listsLeftLine(const WalkTotals& totals) {
    if (totals.leftLists.empty())
        return std::nullopt;
    constexpr std::size_t kNamed = 20;
    const std::vector<std::string>& left = totals.leftLists;
    std::string text = lines::counted(left.size(), "file list", "file lists") +
                       (left.size() == 1 ? " cannot be re-costed and is left as it is: "
                                         : " cannot be re-costed and are left as they are: ");
    for (std::size_t i = 0; i < left.size() && i < kNamed; ++i)
        text += (i == 0 ? "" : "; ") + left[i];
    if (left.size() > kNamed)
        text += "; " + std::to_string(left.size() - kNamed) + " others";
    return text + ".";
}

// How a run ends once it has walked the sections: a list left behind is said on standard
// error, after the screen; a run for scripts then ends with a status of its own, an
// interactive one as ever.
int endOfWalk(program::Run& run, const WalkTotals& totals) {
    const auto left = listsLeftLine(totals);
    if (!left)
        return 0;
    run.reportReason(*left);
    return run.scripted() ? exit_status::kListsLeft : 0;
}

// The walk as TOLLSET tells it, its run and its preview alike: the run's screen (a preview shows
// none), the record (a preview's list, a verbose run's) and the one set of totals.
class SectionsWalk final : public AreaWalkVisitor {
public:
    SectionsWalk(program::Run& run, const SectionTable& sections)
        : screen_(run.previewing() ? nullptr : &run.console()), sections_(sections) {
        if (run.previewing() || run.keepsRecord())
            record_.emplace(run, sections,
                            run.previewing() ? RecordTense::Preview : RecordTense::Done);
    }
    WalkTotals totals;

    bool measures() const override { return record_.has_value(); }
    void sectionUnopenable(int section, const std::string& list, const ListOpen& open) override {
        if (listExists(list, open)) {
            ++totals.sectionsSkipped;
            totals.skippedSections.push_back(leftAsItIs(list, whyLeftAsItIs(list, open.code)));
            if (leftBehind(list, open.code))
                totals.leftLists.push_back(totals.skippedSections.back());
        }
        if (record_)
            record_->sectionSkipped(section, list, unopenableReason(lookedAt(list, open)));
    }
    void sectionSkipped(int section, const std::string& list, const ListOpen& open,
                        const std::string& pending) override {
        if (listExists(list, open)) {
            ++totals.sectionsSkipped;
            totals.skippedSections.push_back(leftAsItIs(list, kPendingFailureReason));
            totals.leftLists.push_back(totals.skippedSections.back());
        }
        if (record_)
            record_->sectionSkipped(section, list, pendingSkipReason(pending));
    }
    void sectionWalked(int section, const std::string& list, std::uint64_t areas) override {
        ++totals.sections;
        if (record_)
            record_->sectionWalked(section, list, areas);
        if (screen_ != nullptr)
            showHeader(section);
    }
    void areaOpened(int, std::uint64_t, const std::string& name, const std::string&) override {
        showRow(name);
    }
    void areaUnopenable(int section, std::uint64_t area, const std::string& name,
                        const std::string& list, const ListOpen& open) override {
        areaLeft(name, list, open);
        if (record_)
            record_->areaSkipped(section, area, name, list, unopenableReason(lookedAt(list, open)));
    }
    void areaSkipped(int section, std::uint64_t area, const std::string& name,
                     const std::string& list, const ListOpen& open,
                     const std::string& pending) override {
        areaLeft(name, list, open);
        if (record_)
            record_->areaSkipped(section, area, name, list, pendingSkipReason(pending));
    }
    void costChanges(const std::string&, std::uint64_t record, std::int16_t now, std::int16_t set,
                     std::int32_t size) override {
        if (record_)
            record_->costChanged(record, now, set, size);
    }
    void areaRecosted(int section, std::uint64_t area, const std::string& name,
                      const std::string& list, const RecostCounts& counts) override {
        ++totals.areas;
        totals.files += counts.files;
        totals.costsChanged += counts.costsChanged;
        // A partial last record is read short and left as it is, as the preview reads it; any
        // other failure leaves records of the list not re-costed.
        const bool partialRecord = counts.failedStep != nullptr &&
                                   std::string_view(counts.failedStep) == "read" &&
                                   counts.failedCode == dos::kShortRead;
        if (counts.failedStep != nullptr && !partialRecord)
            totals.leftLists.push_back(
                leftAsItIs(list, failedStepReason(counts.failedStep, counts.failedCode)));
        if (record_)
            record_->areaRecosted(section, area, name, list, counts.files, listEnd(counts));
    }
    void partialAreaRecord(int section, const std::string& list, std::uint64_t record,
                           std::uint64_t bytes, const std::string& phantom,
                           const ListOpen& open) override {
        areaLeft(std::string(), phantom, open);
        if (record_)
            record_->partialAreaRecord(section, list, record, bytes, phantom);
    }

private:
    void showHeader(int section) {
        Console& console = *screen_;
        console.lineEnd();
        console.setColour(colour::kMagenta);
        console.write("\xFE Processing ");
        console.flush();
        console.setColour(colour::kLightMagenta);
        console.write(sections_.name(section));
        console.lineEnd();
        console.setColour(colour::kCyan);
    }
    void showRow(const std::string& name) {
        if (screen_ == nullptr)
            return;
        screen_->write("   Working on: ");
        screen_->write(name);
        screen_->lineEnd();
    }
    // An area whose list is not re-costed. Its row is drawn for a list that is simply not there
    // (or marked read-only) as ever, never for one the run has to leave, which standard error
    // names after the screen; a failure latched before the open silences it.
    void areaLeft(const std::string& name, const std::string& list, const ListOpen& open) {
        const bool left = open.pending || leftBehind(list, open.code);
        if (!left && !open.failureBefore)
            showRow(name);
        if (screen_ != nullptr && open.clash) {
            screen_->write("   " + describeClash(*open.clash) +
                           "; rename or remove one of them. That area was left as it is.");
            screen_->lineEnd();
        }
        ++totals.areasSkipped;
        totals.skippedAreas.push_back(leftAsItIs(
            list, open.pending ? kPendingFailureReason : whyLeftAsItIs(list, open.code)));
        if (left)
            totals.leftLists.push_back(totals.skippedAreas.back());
    }

    Console* screen_;
    const SectionTable& sections_;
    std::optional<WalkRecord> record_;
};

bool proceeds(program::Run& run) {
    Console& console = run.console();
    console.setColour(colour::kYellow);
    console.write("Proceed? (y/N): ");
    console.flush();
    const std::string answer = run.answerPrompt(kMaxAnswer);
    console.setColour(colour::kMagenta);
    console.lineEnd();
    return !declined(answer);
}

// CONFIG.BBS as the run takes it: a run opens it (loadConfig says why it cannot), a preview
// looks at how that open would fare and reads it for reading only. Gives the status the run ends
// with when it cannot be opened; shortConfig tells that its record was not read whole.
std::optional<int> readConfig(program::Run& run, ConfigRecord& config, bool& shortConfig) {
    if (!run.previewing()) {
        if (const auto end = loadConfig(config, run))
            return end;
        // A short CONFIG.BBS leaves its failure latched, as loadConfig does.
        shortConfig = IoStatus != 0;
        return std::nullopt;
    }
    std::optional<NameClash> clash;
    std::optional<RefusedEntry> refused;
    if (const std::uint16_t code = probeConfigOpen(clash, refused); code != 0) {
        if (clash || refused)
            return run.refuse(clash ? lines::twoSpellings(*clash) : lines::notAPlainFile(*refused),
                              exit_status::kRefused);
        return run.refuse(configUnopenedReason(code), kConfigMissingExitStatus);
    }
    shortConfig = !readConfigQuietly(config);
    return std::nullopt;
}

// What ends the run once CONFIG.BBS is read, before the walk, said as the run says it.
std::optional<int> endBeforeWalk(program::Run& run, const ConfigRecord& config, bool shortConfig) {
    if (const auto stop = stopAfterConfig(run, config, shortConfig)) {
        if (!stop->factorMessage)
            return run.refuse(stop->reason, stop->status); // a short CONFIG.BBS must not silence it
        if (!run.previewing())
            showUploadFactorMessage(run.console());
        if (run.scripted())
            run.reportReason(stop->reason);
        return stop->status;
    }
    // A file list rewritten under a program that has it open (the board's own, while a caller
    // is on) loses what either writes: the run is refused, and its preview alike.
    const program::InUseLook inUse =
        program::lookForHolders(fileListsToRecost(areaListDir(config)));
    if (!inUse.refusal.empty()) {
        // Said after the screen as well, by an interactive run too.
        run.sayReasonAfterStep(inUse.refusal);
        if (!run.scripted())
            run.reportReason(inUse.refusal);
        return exit_status::kBoardBusy;
    }
    // Only the preview's list has a place for what it could not see.
    if (inUse.partial && run.previewing())
        run.recordLine("note: " + lines::holdersUnseen());
    return std::nullopt;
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

JsonMembers totalsCounts(const WalkTotals& totals) {
    const auto count = [](std::uint64_t n) { return static_cast<std::int64_t>(n); };
    return {{"sections", count(totals.sections)},
            {"areas", count(totals.areas)},
            {"files", count(totals.files)},
            {"costsChanged", count(totals.costsChanged)},
            {"areasSkipped", count(totals.areasSkipped)},
            {"sectionsSkipped", count(totals.sectionsSkipped)}};
}

std::string intToText(std::int32_t value) {
    return std::to_string(value);
}

void copySectionNames(const ConfigRecord& config, SectionTable& sectionTable) {
    for (int section = 1; section <= ConfigRecord::kSections; ++section)
        sectionTable.setName(section, sectionName(config, section));
}

WalkTotals walkSections(program::Run& run, const ConfigRecord& config,
                        const SectionTable& sectionTable) {
    SectionsWalk walk(run, sectionTable);
    const ListAccess access = run.previewing()
                                  ? ListAccess::looking()
                                  : ListAccess::recosting([&run] { run.noteBoardChanged(); });
    // A short CONFIG.BBS of an interactive run has left its failure latched for section 1.
    walkAreas(areaListDir(config), uploadFactor(config), access, std::nullopt, walk);
    return walk.totals;
}

int runTollset(program::Run& run) {
    // A folder typed after the command was meant as the board: refused before
    // the screen is drawn and anything is opened, by the run and its preview alike.
    if (const auto folder = program::folderAmongOperands(run.options().operands))
        return run.refuse(lines::folderNotTaken("TOLLSET", *folder), exit_status::kRefused);
    // A preview draws no screen and needs no answer: it ends as a run with --yes.
    if (!run.previewing())
        showIntroduction(run.console());
    // The file lists are rewritten in the current folder: AREAS.LCK there keeps a second run
    // off them, or the folder itself where no lock file can be made. A preview holds a share
    // of it while it reads, so that a run started meanwhile waits its turn.
    BoardLock lock;
    if (const auto refused = run.takeLock(lock, kAreasLockName))
        return *refused;
    if (!run.previewing() && !proceeds(run))
        return 0;
    ConfigRecord config;
    bool shortConfig = false;
    if (const auto end = readConfig(run, config, shortConfig))
        return *end;
    if (const auto end = endBeforeWalk(run, config, shortConfig))
        return *end;
    SectionTable sectionTable;
    copySectionNames(config, sectionTable);
    const WalkTotals totals = walkSections(run, config, sectionTable);
    if (run.previewing())
        run.reportSummary("dry run: " + totalsLine(totals, "to change"), totalsCounts(totals));
    else if (run.scripted())
        run.reportSummary(totalsLine(totals, "changed"), totalsCounts(totals));
    // No section walked, as the screen shows in silence: a drive that names no folder is told
    // after the screen, as a run for scripts tells it before the walk.
    if (totals.sections == 0)
        if (const auto drive = unmappedAreaListDrive(config))
            run.reportReason(*drive);
    return endOfWalk(run, totals);
}

} // namespace mvx::tollset
