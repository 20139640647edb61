// CONFIG.BBS: whether the tools can open it, what a short one leaves out, the area-list folder and
// the upload factor.
#include "board_checks.h"

#include "area_walk.h"
#include "board_files.h"
#include "byte_fields.h"
#include "dos_error.h"
#include "io_status.h"
#include "record_file.h"
#include "report_text.h"

#include <span>

namespace mvx::boardcheck {
namespace {

// The name serves both as the path that is opened and as the name the findings are filed under.
const std::string kFile = kConfigFileName;

// A colon is left out here; callers test it on their own, since a bare drive such as C: can also
// end a folder text.
bool isSeparator(char c) {
    return c == '\\' || c == '/';
}

// Where a counted string of the record ends in the file: its length byte and
// the characters it counts.
std::size_t endOfText(const ConfigRecord& record, std::size_t offset) {
    // The result is one past the last counted character: a length byte of 5 at offset 100 gives
    // 106, so the text fills bytes 100 to 105.
    return offset + 1 + record.bytes[offset];
}

// The fields the tools use that a file of this length does not hold whole.
std::vector<std::string> missedFields(const ConfigRecord& record, std::uint64_t length) {
    std::vector<std::string> missed;
    // Ends are exclusive, so a field that ends at 106 is whole in a file of 106 bytes and missed
    // in one of 105.
    const auto missing = [&](std::size_t end) { return length < end; };
    if (missing(endOfText(record, ConfigRecord::kAreaListDirOffset)))
        missed.push_back("areaListDir");
    if (missing(endOfText(record, ConfigRecord::kEmailDirOffset)))
        missed.push_back("emailDir");
    // The factor is two bytes with no length byte before it, so its end is fixed and one byte of
    // it alone counts as missing.
    if (missing(ConfigRecord::kUploadFactorOffset + 2))
        missed.push_back("uploadFactor");
    for (int section = 1; section <= ConfigRecord::kSections; ++section) {
        // Sections count from 1 but their slots from 0: section 3 starts two slot widths in. Only
        // the counted characters must be in the file, not the whole slot.
        const std::size_t offset =
            ConfigRecord::kSectionNamesOffset +
            static_cast<std::size_t>(section - 1) * ConfigRecord::kSectionNameBytes;
        if (missing(endOfText(record, offset)))
            missed.push_back("the name of section " + std::to_string(section));
    }
    return missed;
}

// Gives "a", "a and b" or "a, b and c". The first part is tested before the last, or a single part
// would come out with " and " in front of it.
std::string joined(const std::vector<std::string>& parts) {
    std::string text;
    for (std::size_t i = 0; i < parts.size(); ++i)
        text += (i == 0 ? "" : i + 1 == parts.size() ? " and " : ", ") + parts[i];
    return text;
}

// Judges the size of the file, not its contents. A longer file earns a note, an exact one passes
// silently, and a short one is an error even when no field is lost, because the short read itself
// upsets the tools.
void checkLength(const ConfigLook& config, Findings& findings) {
    const std::string length = std::to_string(config.length) + " bytes";
    if (config.length > ConfigRecord::kSize) {
        findings.note(kFile, length + ", more than one 5633-byte record: the tools read the "
                                      "first 5633 bytes and ignore the rest.");
        return;
    }
    if (!config.isShort())
        return;
    // The length bytes come from the record in memory, so the record must be filled before this
    // runs. A file cut behind the last field the tools use gives an empty list.
    const std::vector<std::string> missed = missedFields(config.record, config.length);
    const std::string fields =
        missed.empty() ? "the tools' fields are all there"
                       : "the tools miss " + joined(missed) + " (zeros and presets stand in)";
    // The short read stays latched in the tools: SLIMROLL's USERS open test
    // takes it, and TOLLSET's first status read, or its silenced refusal.
    const std::string tollset =
        uploadFactor(config.record) < 1
            ? "TOLLSET's refusal of the upload factor does not show, and it ends with status 0"
            : "TOLLSET skips section 1 without a word";
    findings.error(kFile, length + ", short of one 5633-byte record: " + fields +
                              "; SLIMROLL ends at once with status 0 and packs nothing, and " +
                              tollset + ".");
}

// Expects at least one section: {2} gives "section 2", {1, 3, 4} gives "sections 1, 3 and 4".
std::string sectionsText(const std::vector<int>& sections) {
    std::vector<std::string> numbers;
    for (const int section : sections)
        numbers.push_back(std::to_string(section));
    return (sections.size() == 1 ? "section " : "sections ") + joined(numbers);
}

// A folder text without its trailing backslash runs into the list names
// (DATA gives DATAAREADIR.1). TOLLSET reads such lists where they are, so
// only a section whose list is missing under that name while it stands in
// the folder the text names (DATA\AREADIR.1) is skipped for the missing
// backslash; with no list found at all, every section is.
void checkRunTogetherNames(const std::string& prefix, const std::string& shown,
                           Findings& findings) {
    // A section lands in at most one of these lists, and in neither when its list is found under
    // neither name.
    std::vector<int> runTogether;
    std::vector<int> inTheFolder;
    for (int section = 1; section <= ConfigRecord::kSections; ++section) {
        // The run-together name is tried first because that is the one TOLLSET opens; a section
        // with a list in both places counts as read.
        if (toolOpenOf(areaListPath(prefix, section)).exists)
            runTogether.push_back(section);
        else if (toolOpenOf(areaListPath(prefix + "\\", section)).exists)
            inTheFolder.push_back(section);
    }
    const std::string runsInto = "the area-list folder " + shown +
                                 " has no trailing backslash: the list names run into it (" +
                                 shownName(areaListPath(prefix, 1)) + ")";
    // One skipped section is enough for the warning, even if other sections are read under the
    // run-together names. The note is left for the case where lists are found only under those
    // names.
    if (!inTheFolder.empty())
        findings.warning(kFile,
                         runsInto + ", and TOLLSET skips " + sectionsText(inTheFolder) +
                             " without a word: " +
                             (inTheFolder.size() == 1 ? "its list stands" : "their lists stand") +
                             " in " + shownName(prefix + "\\") + ", where it does not look.");
    else if (runTogether.empty())
        findings.warning(kFile, runsInto + ", and TOLLSET skips sections without a word.");
    else
        findings.note(kFile, runsInto + ": TOLLSET reads the lists of " +
                                 sectionsText(runTogether) + " under those names.");
}

// The length and backslash findings do not end the check, so one folder text can earn several
// findings before it is looked up on the host.
void checkAreaListFolder(const ConfigRecord& record, Findings& findings) {
    const std::string prefix = areaListDir(record);
    std::string shown = "\"";
    shown += shownName(prefix);
    shown += '"';
    // This return also protects the call of back() further down, which an empty string does not
    // allow.
    if (prefix.empty()) {
        findings.note(kFile, "the area-list folder is empty: TOLLSET looks for AREADIR.1 to "
                             "AREADIR.5 in the board's folder.");
        return;
    }
    // sizeof counts the terminating zero, so the sum takes off the nine characters of AREADIR.1:
    // with names cut at 79, a folder text of 70 still fits and one of 71 does not.
    if (const std::size_t longest = RecordFile::kMaxNameLength - sizeof("AREADIR.1") + 1;
        prefix.size() > longest)
        findings.warning(kFile, "the area-list folder " + shown + " is longer than " +
                                    std::to_string(longest) +
                                    " characters: the names of the area lists are cut at 79 "
                                    "characters, and TOLLSET looks for the cut names.");
    if (!isSeparator(prefix.back()) && prefix.back() != ':')
        checkRunTogetherNames(prefix, shown, findings);
    // What follows the last separator belongs to the list names, so C:\BBS\DATA is looked up as
    // C:\BBS\. A bare DATA leaves no folder part, and there is nothing to look up.
    const std::string folder = folderPartOf(prefix);
    if (folder.empty())
        return;
    const HostPath host = resolveDosPath(folder, Lookup::ForCreate);
    const char drive = driveLetterOf(folder);
    // Tested ahead of the general failure below, which would also catch it but could not give the
    // advice on mapping the drive.
    if (host.code != 0 && drive != 0 && driveUnmapped(drive)) {
        findings.warning(kFile, "the area-list folder " + shown + " is on drive " +
                                    std::string(1, drive) + ":, which is not mapped (" +
                                    driveMappingAdvice(drive) + "): TOLLSET finds no area list.");
        return;
    }
    // A path that resolves to something other than a folder has code 0, so "path not found" stands
    // in to give the message a reason.
    if (host.code != 0 || !host.facts.isFolder) {
        findings.warning(kFile,
                         "the area-list folder " + shown + " cannot be reached: " +
                             describeFailure(host.code != 0 ? host.code : dos::kPathNotFound) +
                             "; TOLLSET finds no area list.");
        return;
    }
    findings.note(kFile, "the area lists are looked for in " + shownName(folder) +
                             " (on this host " + quotedName(absoluteHostPath(host.path)) + ").");
}

} // namespace

// Keeps the separator, so a list name can be put straight behind the result: DATA\NEW gives DATA\,
// C:LISTS gives C:, and DATA gives an empty text.
std::string folderPartOf(const std::string& prefix) {
    const std::size_t end = prefix.find_last_of("\\/:");
    return end == std::string::npos ? std::string() : prefix.substr(0, end + 1);
}

// Fills look.config for the checks that follow, so it has to run before them. Every early return
// leaves config.read as it was, and the area and e-mail checks do nothing unless it is set.
void checkConfig(BoardLook& look, Findings& findings) {
    ConfigLook& config = look.config;
    // The presets go in before the read, so that a file too short to fill the record leaves usable
    // values behind its end.
    presetConfig(config.record);
    const ToolOpen open = toolOpenOf(kFile);
    const std::string stops =
        "TOLLSET and SLIMROLL stop with \"" + std::string(kConfigMissingMessage) + "\" (status 5)";
    if (const auto what = notAPlainFile(kFile)) {
        findings.error(kFile, *what + ", not a plain file: TOLLSET and SLIMROLL refuse it (status "
                                      "2) and never open it.");
        return;
    }
    if (!open.exists) {
        findings.error(kFile, "missing: " + stops + ".");
        return;
    }
    if (open.folder) {
        findings.error(kFile, "a folder, not the configuration: " + stops + ".");
        return;
    }
    // The I/O status is shared and holds an earlier failure until it is taken. It is set aside
    // here, or the open below would seem to have failed with someone else's code.
    const std::uint16_t earlier = takeIoStatus();
    RecordFile file;
    file.setName(kFile);
    file.openReadOnly(static_cast<std::uint16_t>(ConfigRecord::kSize));
    std::uint16_t code = takeIoStatus();
    if (code == 0) {
        file.readRecord(config.record.bytes);
        // The read's status is taken before the close, and the close's own status is then dropped,
        // so that neither is mistaken for the other.
        code = takeIoStatus();
        file.close();
        takeIoStatus();
    }
    // Puts the earlier status back before any return below, so this look leaves the shared state
    // as it found it.
    if (earlier != 0)
        latchIoStatus(earlier);
    // A short read is let through: the record is still usable, and checkLength tells what the
    // missing bytes mean.
    if (code != 0 && code != dos::kShortRead) {
        findings.error(kFile, "cannot be read: " + describeFailure(code) + ".");
        return;
    }
    // Set for a short file too, so the later checks still run on what was read.
    config.read = true;
    config.length = open.size;
    // Marked read-only, it is one of the tools' refusals, which checkToolAccess tells.
    checkLength(config, findings);
    checkAreaListFolder(config.record, findings);
    // The record stays marked as read, so the e-mail check still goes ahead; the area check makes
    // this same test itself and stops there.
    if (const std::int16_t factor = uploadFactor(config.record); factor < 1)
        findings.error(kFile, "the upload factor is " + std::to_string(factor) +
                                  ", below 1: TOLLSET refuses to cost any file.");
}

} // namespace mvx::boardcheck
