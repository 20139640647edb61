// TOLLSET's main run and section walk, in latched use of the record-file layer.
#include "tollset.h"

#include "area_walk.h"
#include "board_folder.h"
#include "board_in_use.h"
#include "board_lock.h"
#include "common_lines.h"
#include "config_file.h"
#include "console.h"
#include "cp437.h"
#include "dos_error.h"
#include "dos_path.h"
#include "exit_status.h"
#include "file_cost.h"
#include "file_entries.h"
#include "file_lists.h"
#include "file_records.h"
#include "io_status.h"
#include "program_end.h"
#include "read_only_look.h"
#include "record_file.h"
#include "script_run.h"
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
int endOfWalk(const WalkTotals& totals, bool scripted) {
    const auto left = listsLeftLine(totals);
    if (!left)
        return 0;
    program::reportReason(*left);
    return scripted ? exit_status::kListsLeft : 0;
}

// The preview's walk: its record (per section and area, the costs that
// change and every skip with its reason) and the totals the run would report.
class PreviewWalk : public AreaWalkVisitor {
public:
    explicit PreviewWalk(const SectionTable& sections) : record_(sections, RecordTense::Preview) {}
    WalkTotals totals;

    void sectionUnopenable(int section, const std::string& list, const ToolOpen& open) override {
        if (open.exists) {
            ++totals.sectionsSkipped;
            totals.skippedSections.push_back(leftAsItIs(list, whyLeftAsItIs(list, open.code)));
            if (leftBehind(list, open.code))
                totals.leftLists.push_back(totals.skippedSections.back());
        }
        record_.sectionSkipped(section, list, unopenableReason(open));
    }
    void sectionSkipped(int section, const std::string& list, const std::string& pending) override {
        ++totals.sectionsSkipped;
        totals.skippedSections.push_back(leftAsItIs(list, kPendingFailureReason));
        totals.leftLists.push_back(totals.skippedSections.back());
        record_.sectionSkipped(section, list, pendingSkipReason(pending));
    }
    void sectionUnreadable(int section, const std::string& list, std::uint16_t code) override {
        ++totals.sections;
        totals.leftLists.push_back(leftAsItIs(list, failedStepReason("read", code)));
        record_.sectionUnreadable(section, list, code);
    }
    void sectionWalked(int section, const std::string& list, std::uint64_t areas) override {
        ++totals.sections;
        record_.sectionWalked(section, list, areas);
    }
    void areaUnopenable(int section, std::uint64_t area, const std::string& name,
                        const std::string& list, const ToolOpen& open) override {
        ++totals.areasSkipped;
        totals.skippedAreas.push_back(leftAsItIs(list, whyLeftAsItIs(list, open.code)));
        if (leftBehind(list, open.code))
            totals.leftLists.push_back(totals.skippedAreas.back());
        record_.areaSkipped(section, area, name, list, unopenableReason(open));
    }
    void areaSkipped(int section, std::uint64_t area, const std::string& name,
                     const std::string& list, const std::string& pending) override {
        ++totals.areasSkipped;
        totals.skippedAreas.push_back(leftAsItIs(list, kPendingFailureReason));
        totals.leftLists.push_back(totals.skippedAreas.back());
        record_.areaSkipped(section, area, name, list, pendingSkipReason(pending));
    }
    void costChanges(const std::string&, std::uint64_t record, std::int16_t now, std::int16_t set,
                     std::int32_t size) override {
        costs_.push_back({record, now, set, size});
    }
    void areaRecosted(int section, std::uint64_t area, const std::string& name,
                      const std::string& list, const RecordRead& read) override {
        ++totals.areas;
        totals.files += read.whole;
        totals.costsChanged += costs_.size();
        for (const Cost& cost : costs_)
            record_.costChanged(cost.record, cost.now, cost.set, cost.size);
        costs_.clear();
        if (read.code != 0)
            totals.leftLists.push_back(leftAsItIs(list, failedStepReason("read", read.code)));
        record_.areaRecosted(section, area, name, list, read.whole,
                             {read.code != 0 ? "read" : nullptr, read.code, read.tail});
    }
    // The run opens the list, writes back no record and changes no cost: it says so.
    void areaWriteProtected(int section, std::uint64_t area, const std::string& name,
                            const std::string& list, const RecordRead& read) override {
        ++totals.areas;
        costs_.clear();
        const ListEnd end = writeProtectedEnd(read);
        if (end.code != 0)
            totals.leftLists.push_back(
                leftAsItIs(list, failedStepReason(end.failedStep, end.code)));
        record_.areaRecosted(section, area, name, list, 0, end);
    }
    void partialAreaRecord(int section, const std::string& list, std::uint64_t record,
                           std::uint64_t bytes, const std::string& phantom) override {
        ++totals.areasSkipped;
        // The short read is the failure before the phantom's open, where that opens.
        const ToolOpen open = toolOpenOf(phantom);
        totals.skippedAreas.push_back(leftAsItIs(
            phantom, open.code == 0 ? kPendingFailureReason : whyLeftAsItIs(phantom, open.code)));
        if (open.code == 0 || leftBehind(phantom, open.code))
            totals.leftLists.push_back(totals.skippedAreas.back());
        record_.partialAreaRecord(section, list, record, bytes, phantom);
    }

private:
    struct Cost {
        std::uint64_t record;
        std::int16_t now;
        std::int16_t set;
        std::int32_t size;
    };
    WalkRecord record_;
    std::vector<Cost> costs_; // told since the area's last line
};

// How the list looks now, with the code the run's own open met.
ToolOpen lookedAt(const std::string& list, std::uint16_t code) {
    ToolOpen open = toolOpenOf(list);
    open.code = code;
    return open;
}

// The run's record of one area, from what its pass met: re-costed, skipped,
// or (partialRecordBytes) no area at all but a partial record of the area list.
void recordArea(WalkRecord& record, int section, std::uint64_t area, const std::string& name,
                const std::string& areaList, const std::string& fileList,
                const RecostCounts& counts, std::uint64_t partialRecordBytes) {
    // Whatever was pending, the list's open took it.
    const std::string pending = record.takePending();
    const bool tailOnly = counts.failedStep != nullptr && counts.failedCode == dos::kShortRead &&
                          counts.tail != 0 && std::string_view(counts.failedStep) == "read";
    const ListEnd end{tailOnly ? nullptr : counts.failedStep,
                      tailOnly ? std::uint16_t{0} : counts.failedCode, counts.tail};
    if (partialRecordBytes != 0)
        record.partialAreaRecord(section, areaList, area - 1, partialRecordBytes, fileList);
    else if (counts.opened)
        record.areaRecosted(section, area, name, fileList, counts.files, end);
    else
        record.areaSkipped(section, area, name, fileList,
                           counts.pending ? pendingSkipReason(pending)
                                          : unopenableReason(lookedAt(fileList, counts.openCode)));
    // What the pass left latched is the next open's failure.
    if (counts.opened && IoStatus != 0)
        record.failureLeft(pendingFailure(fileList, end));
}

// The run up to its first write, with every file opened for reading only and
// no lock made; it needs no answer, and takes the endings of a run with --yes.
int preview() {
    // The run's lock first, as the run takes it: a share of it held while the
    // preview reads, so that a run started meanwhile waits its turn.
    BoardLock lock;
    switch (lock.acquireForPreview(kAreasLockName)) {
    case LockResult::Held:
        break;
    case LockResult::Busy:
        program::reportReason(lines::boardBusy(kAreasLockName));
        return exit_status::kBoardBusy;
    case LockResult::Unavailable:
        takeIoStatus();
        program::reportReason(lines::lockUnavailable(lock.reason()));
        return exit_status::kRefused;
    }
    std::optional<NameClash> clash;
    std::optional<RefusedEntry> refused;
    if (const std::uint16_t code = probeConfigOpen(clash, refused); code != 0) {
        if (clash || refused) {
            program::reportReason(clash ? lines::twoSpellings(*clash)
                                        : lines::notAPlainFile(*refused));
            return exit_status::kRefused;
        }
        program::reportReason(configUnopenedReason(code));
        return kConfigMissingExitStatus;
    }
    ConfigRecord config;
    const bool shortConfig = !readConfigQuietly(config);
    if (const auto stop = stopAfterConfig(config, shortConfig, true)) {
        program::reportReason(stop->reason);
        return stop->status;
    }
    // A file list rewritten under a program that has it open (the board's own, while a
    // caller is on) loses what either writes: the run is refused, and its preview alike.
    const program::InUseLook inUse =
        program::lookForHolders(fileListsToRecost(areaListDir(config)));
    if (!inUse.refusal.empty()) {
        program::reportReason(inUse.refusal);
        return exit_status::kBoardBusy;
    }
    if (inUse.partial)
        program::recordLine("note: " + lines::holdersUnseen());
    SectionTable sectionTable;
    copySectionNames(config, sectionTable);
    PreviewWalk walk(sectionTable);
    walkAreas(areaListDir(config), uploadFactor(config), std::nullopt, walk);
    program::reportSummary("dry run: " + totalsLine(walk.totals, "to change"),
                           totalsCounts(walk.totals));
    return endOfWalk(walk.totals, true);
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

void processSection(Console& console, const ConfigRecord& config, const SectionTable& sectionTable,
                    std::string_view listName, int n, WalkTotals* totals, WalkRecord* record) {
    WalkTotals ignored;
    WalkTotals& done = totals != nullptr ? *totals : ignored;
    RecordFile areaList;
    const std::string path = areaListName(config, listName);
    areaList.setName(path);
    const bool failureBefore = IoStatus != 0;
    areaList.openExisting(AreaDirRecord::kSize);
    const std::uint16_t code = takeIoStatus();
    // The open took whatever failure was pending, and told it as its own.
    const std::string pendingFailure = record != nullptr ? record->takePending() : std::string();
    if (code != 0) {
        const bool pending = failureBefore && areaList.state() == RecordFile::State::Open;
        if (totals != nullptr && resolveDosPath(path, Lookup::Existing).code == 0) {
            ++done.sectionsSkipped;
            done.skippedSections.push_back(
                leftAsItIs(path, pending ? kPendingFailureReason : whyLeftAsItIs(path, code)));
            if (pending || leftBehind(path, code))
                done.leftLists.push_back(done.skippedSections.back());
        }
        if (record != nullptr)
            record->sectionSkipped(n, path,
                                   pending ? pendingSkipReason(pendingFailure)
                                           : unopenableReason(lookedAt(path, code)));
        return;
    }
    ++done.sections;
    const char digit = static_cast<char>('0' + n);
    // The record tells the section's areas first, and a partial last record
    // apart: the list is measured for it, which the walk itself never does.
    std::uint64_t wholeAreas = 0;
    std::uint64_t tail = 0;
    if (record != nullptr) {
        const std::uint64_t size = areaList.sizeInBytes();
        takeIoStatus();
        wholeAreas = size / AreaDirRecord::kSize;
        tail = size % AreaDirRecord::kSize;
        record->sectionWalked(n, path, wholeAreas);
    }

    console.lineEnd();
    console.setColour(colour::kMagenta);
    console.write("\xFE Processing ");
    console.flush();
    console.setColour(colour::kLightMagenta);
    console.write(sectionTable.name(n));
    console.lineEnd();

    console.setColour(colour::kCyan);
    AreaDirRecord area;
    // A 32-bit area number, so that lists beyond 32,767 areas name their file
    // lists Area32768.n and on rather than wrapping to negative numbers.
    for (std::int32_t k = 1; !atEndOrFailed(areaList); ++k) {
        areaList.readRecord(area.bytes);
        // A failure latched by the read, or left by the list before, silences the row.
        const bool silenced = IoStatus != 0;
        const auto showRow = [&] {
            console.write("   Working on: ");
            console.write(areaName(area));
            console.lineEnd();
        };
        const std::string fileList = "AREA" + intToText(k) + "." + digit;
        RecostCounts counts;
        CostChanged told;
        if (record != nullptr)
            told = [&](std::uint64_t file, std::int16_t before, std::int16_t after,
                       std::int32_t size) { record->costChanged(file, before, after, size); };
        // The row names an area being worked on: drawn once its list has opened, or for a
        // list that is simply not there (or marked read-only) as ever, never for one the run
        // has to leave, which standard error names after the screen.
        const auto clash = recostArea(fileList, uploadFactor(config), &counts, told, showRow);
        const bool left =
            !counts.opened && (counts.pending || leftBehind(fileList, counts.openCode));
        if (!counts.opened && !left && !silenced)
            showRow();
        if (clash) {
            console.write("   " + describeClash(*clash) +
                          "; rename or remove one of them. That area was left as it is.");
            console.lineEnd();
        }
        if (counts.opened) {
            ++done.areas;
            done.files += counts.files;
            done.costsChanged += counts.costsChanged;
            // A partial last record is read short and left as it is, as the preview reads it;
            // any other failure leaves records of the list not re-costed.
            const bool partialRecord = counts.failedStep != nullptr &&
                                       std::string_view(counts.failedStep) == "read" &&
                                       counts.failedCode == dos::kShortRead;
            if (counts.failedStep != nullptr && !partialRecord)
                done.leftLists.push_back(
                    leftAsItIs(fileList, failedStepReason(counts.failedStep, counts.failedCode)));
        } else {
            ++done.areasSkipped;
            done.skippedAreas.push_back(
                leftAsItIs(fileList, counts.pending ? kPendingFailureReason
                                                    : whyLeftAsItIs(fileList, counts.openCode)));
            if (left)
                done.leftLists.push_back(done.skippedAreas.back());
        }
        if (record != nullptr) {
            const auto number = static_cast<std::uint64_t>(k);
            const bool partialRecord = number > wholeAreas && tail != 0;
            recordArea(*record, n, number, partialRecord ? std::string() : areaName(area), path,
                       fileList, counts, partialRecord ? tail : 0);
        }
    }
    areaList.close();
}

int runTollset(Console& console, const program::ToolOptions& options) {
    // A folder typed after the command was meant as the board: refused before
    // the screen is drawn and anything is opened, by the run and its preview alike.
    if (const auto folder = program::folderAmongOperands(options.operands))
        return program::refuse(console, options.yes || options.dryRun,
                               lines::folderNotTaken("TOLLSET", *folder), exit_status::kRefused);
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
        return program::refuse(console, scripted, lines::boardBusy(kAreasLockName),
                               exit_status::kBoardBusy);
    case LockResult::Unavailable:
        takeIoStatus();
        return program::refuse(console, scripted, lines::lockUnavailable(lock.reason()),
                               exit_status::kRefused);
    }
    console.setColour(colour::kYellow);
    console.write("Proceed? (y/N): ");
    console.flush();
    const std::string answer = program::answerPrompt(console, options, kMaxAnswer);
    console.setColour(colour::kMagenta);
    console.lineEnd();
    if (declined(answer))
        return 0;

    ConfigRecord config;
    // CONFIG.BBS that cannot be opened ends the run; loadConfig has said why.
    if (const auto end = loadConfig(config, console, scripted))
        return *end;
    // A short CONFIG.BBS leaves its failure latched, as loadConfig does.
    const bool shortConfig = IoStatus != 0;
    if (const auto stop = stopAfterConfig(config, shortConfig, scripted)) {
        if (stop->factorMessage) {
            showUploadFactorMessage(console);
            if (scripted)
                program::reportReason(stop->reason);
        } else {
            // A short CONFIG.BBS must not silence the line.
            program::sayReasonAfterStep(console, scripted, stop->reason);
        }
        return stop->status;
    }

    // A file list rewritten under a program that holds it is refused as the preview said.
    if (const program::InUseLook inUse =
            program::lookForHolders(fileListsToRecost(areaListDir(config)));
        !inUse.refusal.empty())
        return program::refuseInUse(console, scripted, inUse.refusal);
    SectionTable sectionTable;
    copySectionNames(config, sectionTable);
    WalkTotals totals;
    WalkRecord record(sectionTable, RecordTense::Done);
    for (int n = 1; n <= ConfigRecord::kSections; ++n)
        processSection(console, config, sectionTable, kAreaLists[n - 1], n, &totals,
                       options.keepsRecord() ? &record : nullptr);
    if (scripted)
        program::reportSummary(totalsLine(totals, "changed"), totalsCounts(totals));
    // No section walked, as the screen shows in silence: a drive that names no folder is told
    // after the screen, as a run for scripts tells it before the walk.
    if (totals.sections == 0)
        if (const auto drive = unmappedAreaListDrive(config))
            program::reportReason(*drive);
    return endOfWalk(totals, scripted);
}

} // namespace mvx::tollset
