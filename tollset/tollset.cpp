// TOLLSET's main run and section walk, in latched use of the record-file layer.
#include "tollset.h"

#include "board_lock.h"
#include "config_file.h"
#include "console.h"
#include "dos_error.h"
#include "dos_path.h"
#include "exit_status.h"
#include "file_cost.h"
#include "file_records.h"
#include "io_status.h"
#include "record_file.h"

#include <limits>
#include <optional>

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

} // namespace

std::string intToText(std::int32_t value) {
    return std::to_string(value);
}

void copySectionNames(const ConfigRecord& config, SectionTable& sectionTable) {
    for (int section = 1; section <= ConfigRecord::kSections; ++section)
        sectionTable.setName(section, sectionName(config, section));
}

void processSection(Console& console, const ConfigRecord& config, const SectionTable& sectionTable,
                    std::string_view listName, int n) {
    RecordFile areaList;
    areaList.setName(areaListName(config, listName));
    areaList.openExisting(AreaDirRecord::kSize);
    if (takeIoStatus() != 0)
        return;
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
        if (const auto clash = recostArea(fileList, uploadFactor(config))) {
            console.write("   " + describeClash(*clash) +
                          "; rename or remove one of them. That area was left as it is.");
            console.lineEnd();
        }
    }
    areaList.close();
}

int runTollset(Console& console, const std::vector<std::string>& /*args*/) {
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
        console.write(boardBusyLine(kAreasLockName));
        console.lineEnd();
        return exit_status::kBoardBusy;
    case LockResult::Unavailable: {
        const std::uint16_t code = takeIoStatus();
        console.setColour(colour::White);
        console.write(std::string("The board lock ") + kAreasLockName + " cannot be taken (" +
                      dos::describeCode(code) + "); nothing was changed.");
        console.lineEnd();
        return exit_status::kRefused;
    }
    }
    console.setColour(colour::Yellow);
    console.write("Proceed? (y/N): ");
    console.flush();
    const std::string answer = console.readLine(kMaxAnswer);
    console.setColour(colour::Magenta);
    console.lineEnd();
    if (declined(answer))
        return 0;

    ConfigRecord config;
    loadConfig(config, console);
    if (uploadFactor(config) < 1) {
        console.write("You must have set the AUTOMATIC UPLOAD FACTOR in your CONFIG to a");
        console.lineEnd();
        console.write("nonzero value.");
        console.lineEnd();
        return 0;
    }

    if (const auto refusal = refusalOfAreaLists(config)) {
        takeIoStatus(); // a short CONFIG.BBS must not silence the line
        console.setColour(colour::White);
        console.write(*refusal);
        console.lineEnd();
        return exit_status::kRefused;
    }

    SectionTable sectionTable;
    copySectionNames(config, sectionTable);
    for (int n = 1; n <= ConfigRecord::kSections; ++n)
        processSection(console, config, sectionTable, kAreaLists[n - 1], n);
    return 0;
}

} // namespace mvx
