// SLIMROLL's dialogue: banner, help text, the settling of an earlier run, and the confirmation.
#include "slimroll.h"

#include "board_file_names.h"
#include "board_lock.h"
#include "common_lines.h"
#include "config_file.h"
#include "config_record.h"
#include "console.h"
#include "cp437.h"
#include "dos_error.h"
#include "dos_path.h"
#include "earlier_run.h"
#include "exit_status.h"
#include "io_status.h"
#include "mail_check.h"
#include "pack_checks.h"
#include "pack_record.h"
#include "pack_run.h"
#include "report_text.h"
#include "run.h"
#include "step_status.h"
#include "system_calls.h"

namespace mvx::slimroll {
namespace {

std::vector<std::string> countedArguments(const std::vector<std::string>& args) {
    std::vector<std::string> counted;
    for (const std::string& arg : args)
        if (arg.find_first_not_of(' ') != std::string::npos)
            counted.push_back(arg);
    return counted;
}

// The folder argument: the one argument that is neither empty nor only spaces
// (a DOS command line has no such argument), else none. One host argument is
// one folder, spaces and all: the shell has already split and unquoted it.
// It is typed text, given here in the board's own bytes, as every DOS name of
// the run is; one that code page 437 cannot spell is refused beforehand.
std::optional<std::string> directoryArgument(const std::vector<std::string>& args) {
    const std::vector<std::string> counted = countedArguments(args);
    if (counted.size() != 1)
        return std::nullopt;
    return cp437::boardName(counted.front());
}

// Why the one folder argument cannot name a board's folder: a character that
// no DOS name can hold (-C takes any folder of the host).
std::optional<std::string> refusalOfSpelling(const std::vector<std::string>& args) {
    const std::vector<std::string> counted = countedArguments(args);
    if (counted.size() != 1 || cp437::boardName(counted.front()))
        return std::nullopt;
    return "The folder argument " + quotedName(counted.front()) +
           " holds a character that a DOS name cannot hold; give the folder with -C instead. " +
           lines::kNothingChanged;
}

// Why the arguments are refused: more than one counts. A folder name with
// spaces typed unquoted arrives as several, and none of them may be taken
// for the board.
std::optional<std::string> refusalOfArguments(const std::vector<std::string>& args) {
    const std::vector<std::string> counted = countedArguments(args);
    if (counted.size() < 2)
        return std::nullopt;
    std::string given;
    for (const std::string& arg : counted)
        given += (given.empty() ? "\"" : ", \"") + shownText(arg) + "\"";
    return "SLIMROLL takes one folder, but was given " + std::to_string(counted.size()) +
           " arguments: " + given + ". A folder whose name holds spaces is given in quotes. " +
           lines::kNothingChanged;
}

// Whether two host folders are one, by their identity: a second path to the
// current folder (a link to it, its full path) is that folder. Unknown counts as two.
bool sameFolder(const std::string& first, const std::string& second) {
    sys::FileStamp a;
    sys::FileStamp b;
    // "/." is the folder itself when its name is a link to it.
    if (sys::stamp((first + "/.").c_str(), a) != 0 || sys::stamp((second + "/.").c_str(), b) != 0)
        return false;
    return a.device == b.device && a.inode == b.inode;
}

// Why the folder argument is refused: a folder other than the current one
// that holds a CONFIG.BBS of its own is another board, whose USERS would be
// packed against the current folder's CONFIG.BBS and EMAIL. A folder without
// one is a board's user folder, as the argument always meant.
std::optional<std::string> refusalOfOtherBoard(const std::string& directory) {
    const HostPath folder = resolveDosPath(directory, Lookup::Existing);
    if (folder.code != 0 || !folder.facts.isFolder)
        return std::nullopt;
    const HostPath config = resolveDosPath(directory + "\\" + kConfigFileName, Lookup::Existing);
    if ((config.code != 0 && !config.clash) || sameFolder(folder.path, "."))
        return std::nullopt;
    return lines::otherBoardFolder(directory);
}

constexpr const char* kCredit = "(c) 2026 The Morvalux maintainers";

constexpr const char* kHelpLines[] = {
    "   SLIMROLL will trim your user file and remove all deleted users.",
    "   The advantages to this are faster access times when calculating",
    "   file and message top 5 stats, deletion of msgs bases, etc.. You",
    "   should be aware that this will change a lot of your user's user",
    "   numbers. This version of SLIMROLL will adjust user email.",
};

void showBanner(Console& console) {
    console.setColour(colour::kMagenta);
    console.clearScreen();
    console.lineEnd();
    console.write("SLIMROLL.EXE v1.1 - ");
    console.write(kCredit);
    console.lineEnd();
    console.lineEnd();
    console.setColour(colour::kCyan);
    for (const char* line : kHelpLines) {
        console.write(line);
        console.lineEnd();
    }
    console.lineEnd();
}

bool isAnswer(int key) {
    return key == kEnterKey || key == 'N' || key == 'n' || key == 'Y' || key == 'y';
}

// Keys until an answer; every other key, a function or cursor key with its
// scan code included, is dropped unseen.
int readAnswer(Console& console) {
    while (true) {
        const int key = console.readKey();
        if (key == 0) {
            console.readKey();
            continue;
        }
        if (isAnswer(key))
            return key;
    }
}

// The e-mail folder CONFIG.BBS names, when it can be read whole; looked at
// before the prompt, for the lock and the leftovers of an earlier run.
std::optional<std::string> configuredEmailDir() {
    ConfigRecord config;
    if (!readConfigQuietly(config))
        return std::nullopt;
    return emailDir(config);
}

// Why the command line is refused before anything is opened, or nothing; names and the
// e-mail folder are filled on the way.
std::optional<std::string> refusalBeforeOpening(const std::vector<std::string>& args,
                                                std::optional<UserFileNames>& names,
                                                std::optional<std::string>& mailFolder) {
    if (auto refusal = refusalOfArguments(args))
        return refusal;
    if (auto refusal = refusalOfSpelling(args))
        return refusal;
    names = userFileNames(directoryArgument(args));
    if (!names)
        return "The folder argument is longer than " + std::to_string(longestDirectoryArgument()) +
               " characters, so that in 79 the name of USERS.TMP would be that of USERS. " +
               lines::kNothingChanged;
    if (const auto directory = directoryArgument(args))
        if (auto refusal = refusalOfOtherBoard(*directory))
            return refusal;
    // CONFIG.BBS is read here once for the mail folder; the run reads it again
    // after its prompt, as the board's tool did.
    mailFolder = configuredEmailDir();
    return refusalOfSpellings(*names, mailFolder);
}

// The lock of a file the run would change, taken before the file is opened; a
// preview takes a share of it while it reads, and lists a stop there in stops.
// Where the file is not there to be changed, the run ends at its open
// without a lock, as it changes nothing; a lock file that can neither be made
// nor opened refuses the run, as nothing else may be locked in its place.
std::optional<int> lockWhereThere(program::Run& run, BoardLock& lock, const std::string& lockName,
                                  const std::string& guarded, PackRecord* stops) {
    if (resolveDosPath(guarded, Lookup::Existing).code != 0)
        return std::nullopt;
    return takeBoardLock(run, lock, lockName, stops);
}

// Whoever changes these files holds their locks for the whole run, so
// that no other run packs, resets or settles them meanwhile.
std::optional<int> lockBoard(program::Run& run, const UserFileNames& names,
                             const std::optional<std::string>& mailFolder, BoardLock& usersLock,
                             BoardLock& emailLock, PackRecord* stops = nullptr) {
    if (const auto status = lockWhereThere(run, usersLock, names.usersLock, names.usersPath, stops))
        return status;
    // A lock file goes only where the run could go ahead: a folder text the
    // run would refuse must not leave a file behind under a name it makes.
    if (mailFolder)
        if (const auto mail = mailNames(*mailFolder);
            mail && examineEmail(*mailFolder, *mail, askWritableWithoutOpening).kind !=
                        MailVerdict::Kind::Refused)
            return lockWhereThere(run, emailLock, mail->emailLock, mail->email, stops);
    return std::nullopt;
}

// Why a pack that ended with 0 did nothing, for a script: its reason and status.
struct QuietEnding {
    std::string reason;
    int status = 0;
};
std::optional<QuietEnding> quietEnding(const PackCounts& counts, const std::string& usersPath) {
    switch (counts.quietEnd) {
    case PackCounts::QuietEnd::UsersNotOpened:
        return QuietEnding{counts.quietCode == dos::kFileNotFound
                               ? lines::fileMissing(usersPath)
                               : lines::cannotOpen(usersPath, counts.quietCode),
                           exit_status::kNoInput};
    case PackCounts::QuietEnd::ConfigShort:
        return QuietEnding{lines::configShort(), exit_status::kConfigProblem};
    case PackCounts::QuietEnd::None:
        break;
    }
    return std::nullopt;
}

// The preview's pass, as the run's start and pack with nothing changed; what it would do,
// or where it would stop, is listed in record. packs: the run would pack.
int previewPass(program::Run& run, const UserFileNames& names,
                const std::optional<std::string>& mailFolder, PackRecord& record,
                PackCounts& counts, bool& packs) {
    // The locks the run takes before its prompt, held while the preview reads.
    BoardLock usersLock;
    BoardLock emailLock;
    if (const auto status = lockBoard(run, names, mailFolder, usersLock, emailLock, &record))
        return *status;
    // What was latched before the preview is left latched after it.
    const std::uint16_t earlier = takeIoStatus();
    if (const auto settling = settleEarlierRun(run, names, mailFolder, &record))
        return *settling;
    if (const int status = packUserFile(run, names, emailLock, counts, &record);
        status != slimroll::kDone)
        return status;
    if (const auto quiet = quietEnding(counts, names.usersPath)) {
        recordStep(record, "stop", quiet->reason);
        run.reportReason(quiet->reason);
        return quiet->status;
    }
    packs = true;
    if (earlier != 0)
        latchIoStatus(earlier);
    return slimroll::kDone;
}

// The preview: plain lines, no screen, no answer, nothing changed.
int previewRun(program::Run& run, const UserFileNames& names,
               const std::optional<std::string>& mailFolder) {
    PackRecord record;
    PackCounts counts;
    bool packs = false;
    const int status = previewPass(run, names, mailFolder, record, counts, packs);
    record.report(run);
    if (packs)
        run.reportSummary("dry run: " + countsText(counts), countsMembers(counts));
    else
        run.reportSummary("dry run: no packing would be done", std::nullopt);
    return status;
}

// What a script is told at the end of a --yes run.
int endForScript(program::Run& run, int status, const PackCounts& counts,
                 const std::string& usersPath) {
    if (status != slimroll::kDone)
        return status;
    takeIoStatus();
    Console& console = run.console();
    if (console.cursorColumn() != 1)
        console.lineEnd();
    if (const auto quiet = quietEnding(counts, usersPath)) {
        run.reportReason(quiet->reason);
        return quiet->status;
    }
    run.reportSummary(countsText(counts), countsMembers(counts));
    return status;
}

// The prompt, answered by the operator or by --yes.
bool confirmed(program::Run& run) {
    Console& console = run.console();
    console.setColour(colour::kYellow);
    console.write("Proceed to pack user file? (y/N) ");
    // A script's --yes is the key Y; like any key, it is not echoed.
    const int answer = run.options().yes ? 'y' : readAnswer(console);
    console.lineEnd();
    if (answer != 'Y' && answer != 'y') {
        console.setColour(colour::kWhite);
        console.write("Aborted.");
        console.lineEnd();
        return false;
    }
    console.lineEnd();
    console.write("Packing user file. Please wait.");
    console.lineEnd();
    return true;
}

// The pack after the prompt, and how its end is told.
int packConfirmed(program::Run& run, const UserFileNames& names, BoardLock& emailLock) {
    PackCounts counts;
    PackRecord packed;
    // Only a record that is reported is kept: a run's memory stays the same whatever the board.
    const bool record = run.keepsRecord();
    const int status = packUserFile(run, names, emailLock, counts, record ? &packed : nullptr);
    // The users and the mail are as the record says only once the replacement is finished.
    if (record && status == slimroll::kDone && counts.quietEnd == PackCounts::QuietEnd::None)
        packed.report(run);
    if (run.scripted())
        return endForScript(run, status, counts, names.usersPath);
    // USERS there but not opened (held by another program, say) ends the run without its work
    // and with nothing on the screen: the operator is told after it.
    if (counts.quietEnd == PackCounts::QuietEnd::UsersNotOpened &&
        counts.quietCode != dos::kFileNotFound && counts.quietCode != dos::kPathNotFound)
        run.reportReason(lines::cannotOpen(names.usersPath, counts.quietCode));
    return status;
}

} // namespace

int runSlimroll(program::Run& run) {
    if (!run.previewing())
        showBanner(run.console());
    std::optional<UserFileNames> names;
    std::optional<std::string> mailFolder;
    if (const auto refusal = refusalBeforeOpening(run.options().operands, names, mailFolder)) {
        // A preview lists it as well, and gives it as its reason.
        if (run.previewing())
            run.recordLine("stop: " + *refusal);
        return run.refuse(*refusal, slimroll::kRefused);
    }
    if (run.previewing())
        return previewRun(run, *names, mailFolder);

    BoardLock usersLock;
    BoardLock emailLock;
    if (const auto status = lockBoard(run, *names, mailFolder, usersLock, emailLock))
        return *status;
    // What the start settles is done whatever follows: its record is told at once.
    PackRecord settled;
    const auto settling = settleEarlierRun(run, *names, mailFolder, &settled);
    if (run.keepsRecord())
        settled.report(run);
    if (settling)
        return *settling;
    if (!confirmed(run))
        return slimroll::kDeclined;
    return packConfirmed(run, *names, emailLock);
}

} // namespace mvx::slimroll
