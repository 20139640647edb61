// USERS' shape, USERINDX's and EMAIL's fitness for replacement, and the e-mail folder text.
#include "pack_checks.h"

#include "common_lines.h"
#include "config_record.h"
#include "dos_error.h"
#include "dos_path.h"
#include "file_entries.h"
#include "io_status.h"
#include "replacement.h"
#include "user_record.h"

namespace mvx::slimroll {
namespace {

// A refusal's line: why, then that nothing was changed.
std::string nothingChangedAfter(const std::string& why) {
    return why + " " + lines::kNothingChanged;
}

// The line is taken as complete: callers whose text does not already say that nothing was changed
// pass it through nothingChangedAfter first.
PackCheck refused(std::string line) {
    PackCheck check;
    check.kind = PackCheck::Kind::Refused;
    check.line = std::move(line);
    return check;
}

// Only the failure is filled in, not the line, so the wording is left to the caller.
PackCheck failed(const program::StepFailure& failure) {
    PackCheck check;
    check.kind = PackCheck::Kind::Failed;
    check.failure = failure;
    return check;
}

// What keeps USERINDX from being replaced, or empty: found before anything is
// made, so that a replacement never stops halfway on it. A disk that fails
// while asked fills failure instead.
std::string faultOfIndex(const std::string& indexPath, program::StepFailure& failure,
                         WritableProbe probeWritable) {
    const EntryFacts facts = entryFactsOf(indexPath);
    if (facts.code != 0) {
        // An empty answer alone does not mean the index is fit: the caller must also look at
        // failure.code, which is set here and after the probe.
        failure = {"find", indexPath, facts.code};
        return {};
    }
    // A missing USERINDX is no fault, and there is nothing to probe.
    if (!facts.exists)
        return {};
    // Asked before the plain-file test, which would otherwise give a folder the more general
    // message.
    if (facts.isFolder)
        return "USERINDX (" + shownText(indexPath) + ") is a folder, not the user index.";
    if (!facts.isPlainFile)
        return lines::notAPlainFileFact(RefusedEntry{indexPath, facts.kind});
    if (facts.markedReadOnly)
        return "USERINDX (" + indexPath + ") is marked read-only.";
    // The probe answers through the I/O status, so the status must be taken right after it, before
    // another file operation. Codes that mean the file cannot be changed become a refusal with a
    // reason; any other nonzero code is a failure of the step.
    probeWritable(indexPath);
    const std::uint16_t code = takeIoStatus();
    if (meansUnchangeable(code))
        return "USERINDX (" + indexPath + ") cannot be changed: " + dos::describeCode(code) +
               " (DOS error " + std::to_string(code) + ").";
    if (code != 0)
        failure = {"open", indexPath, code};
    return {};
}

} // namespace

// Looks up each name as if it were to be created and answers with the first clash, trying USERS,
// USERINDX, the configuration file and then EMAIL. No value means that none of them clashes.
std::optional<std::string> refusalOfSpellings(const UserFileNames& names,
                                              const std::optional<std::string>& emailDir) {
    std::vector<std::string> files{names.usersPath, names.indexPath, kConfigFileName};
    // An unknown or overlong e-mail folder only leaves EMAIL out of this look; checkBeforePacking
    // refuses the overlong one itself.
    if (emailDir)
        if (const auto mail = mailNames(*emailDir))
            files.push_back(mail->email);
    for (const std::string& file : files)
        if (const auto clash = resolveDosPath(file, Lookup::ForCreate).clash)
            return nothingChangedAfter(describeClash(*clash) + "; rename or remove one of them.");
    return std::nullopt;
}

// Runs from the cheapest test to the ones that touch the disk and returns at the first problem.
// Refused carries a finished line for the operator, Failed the step and code that went wrong.
PackCheck checkBeforePacking(const UserFileNames& names, const std::string& emailDir,
                             std::uint64_t usersSize, WritableProbe probeWritable) {
    // Needs its own test, because 0 is a multiple of the record size and would pass the next one.
    if (usersSize == 0)
        return refused("USERS is empty; it was left as it is.");
    // 4546 bytes are two whole records and pass; 4547 leave one byte over and are refused.
    if (usersSize % UserRecord::kSize != 0)
        return refused("USERS is not a whole number of 2273-byte records; it was left as it is.");
    if (usersSize / UserRecord::kSize > kMostUserRecords)
        return refused("USERS holds more than " + std::to_string(kMostUserRecords) +
                       " records, more than SLIMROLL can count; it was left as it is.");
    const auto mail = mailNames(emailDir);
    if (!mail)
        return refused("The EMAIL directory in CONFIG.BBS is over " +
                       std::to_string(longestEmailDir()) + " characters; nothing was changed.");
    program::StepFailure failure;
    // The fault is looked at first, then the failure: an empty fault with a failure code set means
    // the index could not be examined, not that it is fit.
    if (const std::string fault = faultOfIndex(names.indexPath, failure, probeWritable);
        !fault.empty())
        return refused(nothingChangedAfter(fault));
    if (failure.code != 0)
        return failed(failure);
    const MailVerdict verdict = examineEmail(emailDir, *mail, probeWritable);
    if (verdict.kind == MailVerdict::Kind::Refused)
        return refused(nothingChangedAfter(verdict.reason));
    if (verdict.kind == MailVerdict::Kind::Failed)
        return failed(verdict.failure);
    // Every file the run replaces, looked at before anything is made, so that
    // a replacement never stops halfway on something that was there all along.
    struct Replaced {
        // The members are references, so they must be bound to strings that outlive the list.
        // Those of names and of the local mail do; a temporary string would dangle.
        const char* title;
        const std::string& target;
        const std::string& backup;
    };
    std::vector<Replaced> replaced{{"USERS", names.usersPath, names.usersBackup},
                                   {"USERINDX", names.indexPath, names.indexBackup}};
    // EMAIL joins the list only when it was found, so a board without one is not held up by checks
    // on a file that will not be replaced.
    if (verdict.kind == MailVerdict::Kind::Present)
        replaced.push_back({"EMAIL", mail->email, mail->emailBackup});
    for (const Replaced& file : replaced) {
        const std::string obstacle = obstacleToReplacement(file.title, file.target, failure);
        // The failure is tested before the obstacle, so that a lookup that broke down is not taken
        // for a file without obstacles.
        if (failure.code != 0)
            return failed(failure);
        if (!obstacle.empty())
            return refused(nothingChangedAfter(obstacle));
        // The packed copy takes the old file's owner, group and mode: one this
        // operator cannot give it would shut the board's own user out.
        if (const OwnershipCheck owner = checkOwnershipKeepable(file.target); !owner.keepable) {
            // The status is taken whichever branch follows, so none is left over for a later step.
            // An empty reason means the check itself failed, and the code tells how; otherwise the
            // reason becomes a refusal.
            if (const std::uint16_t code = takeIoStatus(); owner.reason.empty())
                return failed({"look at", file.target, code});
            return refused(nothingChangedAfter(shownText(owner.reason) + "."));
        }
        if (const EntryFacts backup = entryFactsOf(file.backup); backup.code == 0 && backup.exists)
            return refused(nothingChangedAfter(
                file.backup + " is in the way: SLIMROLL keeps the old " + file.title +
                " under that name while it puts the packed one in place; move it elsewhere."));
    }
    // No kind is set here: the default of PackCheck stands for a passed check.
    PackCheck check;
    check.mail = mail;
    // The mail names are filled in even when there is no EMAIL, so callers must go by this flag
    // and not by whether mail has a value.
    check.emailPresent = verdict.kind == MailVerdict::Kind::Present;
    return check;
}

// A null mail leaves EMAIL out, giving two paths instead of three.
std::vector<std::string> packedFiles(const UserFileNames& names, const MailNames* mail) {
    std::vector<std::string> files{names.usersPath, names.indexPath};
    if (mail != nullptr)
        files.push_back(mail->email);
    return files;
}

} // namespace mvx::slimroll
