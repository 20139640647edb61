// What each tool would be refused for the user the check is made for: its locks, the files it
// opens for writing, in the order the tool's run meets them, each with the status it ends with.
#include "board_checks.h"

#include "board_files.h"
#include "board_lock.h"
#include "common_lines.h"
#include "config_file.h"
#include "dos_codes.h"
#include "dos_error.h"
#include "exit_status.h"
#include "file_entries.h"
#include "folder_names.h"
#include "io_status.h"
#include "mail_check.h"
#include "record_file.h"
#include "replacement.h"
#include "system_calls.h"
#include "user_record.h"

#include <optional>
#include <string>
#include <vector>

namespace mvx::boardcheck {
namespace {

// The user another than the running one is checked for; examineEmail's probe is a plain function,
// so it finds the user here. Null while the running user is checked.
const sys::UserIdentity* checkedUser = nullptr;

bool allowedTo(const std::string& hostPath, unsigned want) {
    sys::AccessFacts facts;
    if (sys::readAccess(hostPath.c_str(), facts) != 0)
        return true; // what cannot be looked at is the other checks' to tell
    return sys::factsAllow(facts, *checkedUser, want);
}

// The folder of a host path, "." for a bare name.
std::string folderOf(const std::string& hostPath) {
    const std::size_t slash = hostPath.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : hostPath.substr(0, slash);
}

// Why the run could not take the lock, or nothing: asked as the tools' previews ask it, and
// then, for another user, weighed from the lock file's (or its folder's) access.
std::optional<std::string> lockRefusal(const char* lockName) {
    BoardLock lock;
    const LockResult result = lock.acquireForPreview(lockName);
    takeIoStatus();
    if (result == LockResult::Unavailable)
        return lock.reason();
    if (checkedUser == nullptr)
        return std::nullopt;
    const HostPath found = resolveDosPath(lockName, Lookup::ForCreate, FinalLink::NotFollowed);
    takeIoStatus();
    if (found.code != 0)
        return std::nullopt;
    // An existing lock file is opened for reading where writing is not let through; a missing
    // one is made in its folder.
    const bool allowed = found.facts.exists
                             ? allowedTo(found.path, sys::WantRead)
                             : allowedTo(folderOf(found.path), sys::WantWrite | sys::WantSearch);
    if (allowed)
        return std::nullopt;
    return std::string(lockName) +
           " can be neither made nor opened: " + dos::describeCode(dos::kAccessDenied) +
           " (DOS error " + std::to_string(dos::kAccessDenied) + ")";
}

// The code an open of the existing file for reading and writing would fail with for the user; 0
// when it would open, or when the file is not there or no plain file (the other checks tell).
std::uint16_t writeRefusal(const char* dosName) {
    const std::uint16_t code = probeOpenExisting(dosName);
    if (lastNameClash() || lastRefusedEntry() || code == dos::kFileNotFound ||
        code == dos::kPathNotFound)
        return 0;
    if (code != 0 || checkedUser == nullptr)
        return code;
    const HostPath found = resolveDosPath(dosName, Lookup::Existing);
    takeIoStatus();
    if (found.code != 0)
        return 0;
    return allowedTo(found.path, sys::WantRead | sys::WantWrite) ? 0 : dos::kAccessDenied;
}

bool isThere(const char* dosName) {
    const bool there = resolveDosPath(dosName, Lookup::Existing).code == 0;
    takeIoStatus();
    return there;
}

// examineEmail's probe for the user checked: the running user's answer, then the file's access.
void askWritableForUser(std::string_view dosName) {
    askWritableWithoutOpening(dosName);
    if (IoStatus != 0 || checkedUser == nullptr)
        return;
    const HostPath found = resolveDosPath(dosName, Lookup::Existing);
    if (found.code == 0 && !allowedTo(found.path, sys::WantWrite)) {
        takeIoStatus();
        latchIoStatus(dos::kAccessDenied);
    }
}

// The first refusal a tool's run meets: the file, the status it ends with, and its line.
struct Stop {
    std::string file;
    int status = 0;
    std::string why;
};

// A tool's own line without the words a run that stopped adds: a prediction changes nothing.
std::string predicted(const std::string& line) {
    const std::string tail = std::string(" ") + lines::kNothingChanged;
    if (line.size() > tail.size() &&
        line.compare(line.size() - tail.size(), tail.size(), tail) == 0)
        return line.substr(0, line.size() - tail.size());
    return line;
}

void tell(const char* tool, const Stop& stop, BoardLook& look, Findings& findings) {
    findings.error(stop.file, std::string(tool) + " ends " + std::to_string(stop.status) + ": " +
                                  predicted(stop.why));
    if (std::string(tool) == "SLIMROLL")
        look.slimrollStop = stop.status;
}

std::optional<Stop> lockStop(const char* lockName) {
    if (const auto why = lockRefusal(lockName))
        return Stop{lockName, exit_status::kRefused, lines::lockUnavailable(*why)};
    return std::nullopt;
}

// What the refusal of an open for writing owes to the file's own marks: one with no write
// permission bit is what DOS calls read-only, refused to every user, root included.
std::string markedReadOnly(const char* dosName) {
    return toolOpenOf(dosName).markedReadOnly
               ? std::string(" ") + dosName +
                     " is marked read-only (no write permission bit is "
                     "set), which refuses every user."
               : std::string();
}

std::optional<Stop> configStop() {
    if (const std::uint16_t code = writeRefusal(kConfigFileName))
        return Stop{kConfigFileName, kConfigMissingExitStatus,
                    predicted(configUnopenedReason(code)) + markedReadOnly(kConfigFileName)};
    return std::nullopt;
}

std::optional<Stop> usersStop() {
    if (const std::uint16_t code = writeRefusal(kUsersFileName))
        return Stop{kUsersFileName, exit_status::kNoInput,
                    predicted(lines::cannotOpen(kUsersFileName, code)) +
                        markedReadOnly(kUsersFileName)};
    return std::nullopt;
}

std::optional<Stop> zeromarkStop() {
    if (!isThere(kUsersFileName))
        return std::nullopt; // nothing to reset, which the check of USERS tells
    if (auto stop = lockStop(kUsersLockName))
        return stop;
    return usersStop();
}

std::optional<Stop> tollsetStop() {
    if (auto stop = lockStop(kAreasLockName))
        return stop;
    return configStop();
}

std::optional<Stop> slimrollStop(const BoardLook& look) {
    if (isThere(kUsersFileName))
        if (auto stop = lockStop(kUsersLockName))
            return stop;
    if (look.config.read) {
        const std::string folder = emailDir(look.config.record);
        if (const auto mail = mailNames(folder);
            mail && isThere(mail->email.c_str()) &&
            examineEmail(folder, *mail, askWritableForUser).kind != MailVerdict::Kind::Refused)
            if (auto stop = lockStop(mail->emailLock.c_str()))
                return stop;
        takeIoStatus();
    }
    if (auto stop = configStop())
        return stop;
    return usersStop();
}

} // namespace

std::string slimrollRefusal(int& slimrollStop, const std::string& why) {
    if (slimrollStop != 0)
        return why + " SLIMROLL would refuse to pack for it (status " +
               std::to_string(exit_status::kRefused) + ") once what ends it first (status " +
               std::to_string(slimrollStop) + ") is mended.";
    slimrollStop = exit_status::kRefused;
    return "SLIMROLL ends " + std::to_string(exit_status::kRefused) + ": " + why;
}

void checkReplacements(BoardLook& look, Findings& findings) {
    if (look.slimrollStop != 0 || !isThere(kUsersFileName))
        return;
    checkedUser = look.as;
    struct Replaced {
        std::string title;
        std::string name;
    };
    std::vector<Replaced> replaced{{"USERS", kUsersFileName}, {"USERINDX", "USERINDX"}};
    if (look.config.read)
        if (const auto mail = mailNames(emailDir(look.config.record));
            mail && isThere(mail->email.c_str()))
            replaced.push_back({"EMAIL", mail->email});
    const std::uint16_t earlier = takeIoStatus();
    for (const Replaced& file : replaced) {
        program::StepFailure failure;
        std::string obstacle = obstacleToReplacement(file.title, file.name, failure);
        takeIoStatus();
        if (failure.code != 0)
            break; // the disk's failure is the other checks' to tell
        if (obstacle.empty() && checkedUser != nullptr) {
            const HostPath found = resolveDosPath(file.name, Lookup::Existing);
            takeIoStatus();
            if (found.code == 0 &&
                !allowedTo(folderOf(found.path), sys::WantWrite | sys::WantSearch))
                obstacle = file.title + " (" + file.name + ") " +
                           describeObstacle(sys::ReplaceObstacle::FolderNotWritable) + ".";
        }
        if (!obstacle.empty()) {
            tell("SLIMROLL", Stop{file.name, exit_status::kRefused, obstacle}, look, findings);
            break;
        }
    }
    if (earlier != 0)
        latchIoStatus(earlier);
}

WritableProbe writableProbeFor(const BoardLook& look) {
    checkedUser = look.as;
    return askWritableForUser;
}

void checkToolAccess(BoardLook& look, Findings& findings) {
    checkedUser = look.as;
    const std::uint16_t earlier = takeIoStatus();
    if (const auto stop = zeromarkStop())
        tell("ZEROMARK", *stop, look, findings);
    if (const auto stop = tollsetStop())
        tell("TOLLSET", *stop, look, findings);
    if (const auto stop = slimrollStop(look))
        tell("SLIMROLL", *stop, look, findings);
    takeIoStatus();
    if (earlier != 0)
        latchIoStatus(earlier);
}

} // namespace mvx::boardcheck
