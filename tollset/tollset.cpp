// TOLLSET's main run and section walk, in latched use of the record-file layer.
#include "tollset.h"

#include "area_walk.h"
#include "board_lock.h"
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
            return describeClash(*host.clash) +
                   "; rename or remove one of them. Nothing was changed.";
        if (host.code == 0 && host.facts.exists &&
            areasIn(static_cast<std::uint64_t>(host.facts.size)) > kMostAreas)
            return std::string(list) + " lists more than " + std::to_string(kMostAreas) +
                   " areas, more than TOLLSET can number. Nothing was changed.";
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

// A line on the screen, and for a script the same on standard error.
void sayNothingDone(Console& console, bool scripted, const std::string& line) {
    console.write(line);
    console.lineEnd();
    if (scripted)
        program::reportNothingDone(line);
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
    return "no area list AREADIR.1 to AREADIR.5 can be opened in '" + areaListDir(config) +
           "'; nothing was done.";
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

void countInUse(WalkTotals& totals, const std::string& list, std::uint16_t code) {
    if (code == dos::SharingViolation)
        totals.listsInUse.push_back(list);
}

// The preview's lines: per section and area, the costs that change and
// every skip with its reason; and the totals the run would report.
class PreviewLines : public AreaWalkVisitor {
public:
    explicit PreviewLines(const SectionTable& sections) : sections_(sections) {}
    WalkTotals totals;

    void sectionUnopenable(int section, const std::string& list, const ToolOpen& open) override {
        totals.sectionsSkipped += open.exists ? 1 : 0;
        line(sectionText(section, list) + ": skipped: " + unopenableReason(open));
    }
    void sectionSkipped(int section, const std::string& list, const std::string& pending) override {
        ++totals.sectionsSkipped;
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
        countInUse(totals, list, open.code);
        line("  " + areaText(area, name, list) + ": skipped: " + unopenableReason(open));
    }
    void areaSkipped(int, std::uint64_t area, const std::string& name, const std::string& list,
                     const std::string& pending) override {
        ++totals.areasSkipped;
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
int preview(Console& console) {
    const ToolOpen open = toolOpenOf(kConfigFileName);
    if (open.clash) {
        sayNothingDone(console, true,
                       describeClash(*open.clash) +
                           "; rename or remove one of them. Nothing was changed.");
        return exit_status::kRefused;
    }
    if (open.code != 0) {
        console.write(kConfigMissingMessage);
        console.lineEnd();
        program::reportNothingDone(std::string("CONFIG.BBS cannot be opened for reading and "
                                               "writing (") +
                                   dos::describeCode(open.code) + "); nothing was done.");
        return kConfigMissingExitStatus;
    }
    ConfigRecord config;
    if (!readConfigQuietly(config)) {
        program::reportNothingDone("CONFIG.BBS is short or cannot be read; nothing was done.");
        return exit_status::kConfigProblem;
    }
    if (uploadFactor(config) < 1) {
        showUploadFactorMessage(console);
        program::reportNothingDone("the upload factor in CONFIG.BBS is " +
                                   intToText(uploadFactor(config)) +
                                   ", below 1; nothing was done.");
        return exit_status::kConfigProblem;
    }
    if (const auto refusal = refusalOfAreaLists(config)) {
        sayNothingDone(console, true, *refusal);
        return exit_status::kRefused;
    }
    if (const auto nothing = nothingToWalk(config)) {
        program::reportNothingDone(*nothing);
        return exit_status::kNoInput;
    }
    SectionTable sectionTable;
    copySectionNames(config, sectionTable);
    PreviewLines lines(sectionTable);
    walkAreas(areaListDir(config), uploadFactor(config), std::nullopt, lines);
    program::reportSummary("dry run: " + totalsLine(lines.totals, "to change"));
    return 0;
}

} // namespace

std::string totalsLine(const WalkTotals& totals, const std::string& costsVerb) {
    std::string text = std::to_string(totals.sections) + " sections, " +
                       std::to_string(totals.areas) + " areas, " + std::to_string(totals.files) +
                       " files, " + std::to_string(totals.costsChanged) + " costs " + costsVerb +
                       ", " + std::to_string(totals.areasSkipped) + " areas skipped";
    if (!totals.listsInUse.empty()) {
        std::string lists;
        for (const std::string& list : totals.listsInUse)
            lists += (lists.empty() ? "" : ", ") + list;
        text += " (" + lists + ": " + dos::describeCode(dos::SharingViolation) + ")";
    }
    if (totals.sectionsSkipped != 0)
        text += ", " + std::to_string(totals.sectionsSkipped) + " sections skipped";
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
    areaList.openExisting(AreaDirRecord::kSize);
    if (takeIoStatus() != 0) {
        if (totals != nullptr && resolveDosPath(path, Lookup::Existing).code == 0)
            ++done.sectionsSkipped;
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
            countInUse(done, fileList, counts.openCode);
        }
    }
    areaList.close();
}

int runTollset(Console& console, const program::ToolOptions& options) {
    if (options.dryRun)
        return preview(console);
    const bool scripted = options.yes;
    showIntroduction(console);
    // The file lists are rewritten in the current folder: AREAS.LCK there
    // keeps a second run off them, or the folder itself where no lock file
    // can be made.
    BoardLock lock;
    switch (lock.acquire(kAreasLockName, ".\\")) {
    case LockResult::Held:
        break;
    case LockResult::Busy:
        console.setColour(colour::White);
        sayNothingDone(console, scripted, boardBusyLine(kAreasLockName));
        return exit_status::kBoardBusy;
    case LockResult::Unavailable: {
        const std::uint16_t code = takeIoStatus();
        console.setColour(colour::White);
        sayNothingDone(console, scripted,
                       std::string("The board lock ") + kAreasLockName + " cannot be taken (" +
                           dos::describeCode(code) + "); nothing was changed.");
        return exit_status::kRefused;
    }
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
    // loadConfig ends the program when CONFIG.BBS cannot be opened; a script
    // is told why as well.
    const int ended = statusOf([&] {
        loadConfig(config, console);
        return -1;
    });
    if (ended != -1) {
        if (scripted && ended == exit_status::kRefused && lastNameClash())
            program::reportNothingDone(describeClash(*lastNameClash()) +
                                       "; rename or remove one of them. Nothing was changed.");
        else if (scripted && ended == kConfigMissingExitStatus)
            program::reportNothingDone("CONFIG.BBS cannot be opened for reading and writing; "
                                       "nothing was done.");
        return ended;
    }
    if (scripted && takeIoStatus() != 0) {
        program::reportNothingDone("CONFIG.BBS is short or cannot be read; nothing was done.");
        return exit_status::kConfigProblem;
    }
    if (uploadFactor(config) < 1) {
        showUploadFactorMessage(console);
        if (!scripted)
            return 0;
        program::reportNothingDone("the upload factor in CONFIG.BBS is " +
                                   intToText(uploadFactor(config)) +
                                   ", below 1; nothing was done.");
        return exit_status::kConfigProblem;
    }

    if (const auto refusal = refusalOfAreaLists(config)) {
        takeIoStatus(); // a short CONFIG.BBS must not silence the line
        console.setColour(colour::White);
        sayNothingDone(console, scripted, *refusal);
        return exit_status::kRefused;
    }
    if (scripted) {
        if (const auto nothing = nothingToWalk(config)) {
            program::reportNothingDone(*nothing);
            return exit_status::kNoInput;
        }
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
