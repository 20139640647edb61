// The last-read reset tool, in the stop-on-failure use of the record layer.
#include "zeromark.h"

#include "board_folder.h"
#include "board_in_use.h"
#include "board_lock.h"
#include "check_io_status.h"
#include "common_lines.h"
#include "console.h"
#include "dos_error.h"
#include "dos_path.h"
#include "exit_status.h"
#include "file_entries.h"
#include "io_status.h"
#include "pack_leftovers.h"
#include "record_file.h"
#include "script_run.h"
#include "user_record.h"

#include <cstdint>
#include <source_location>
#include <string>

namespace mvx::zeromark {
namespace {

// Where the run stands, for the reason a script is told when it stops, and
// for its record of what it changed.
struct Progress {
    bool tellScript = false;
    std::int32_t user = 0; // the user being worked on, 0 before the pass
    bool keepRecord = false;
    std::vector<std::int32_t> reset; // the users whose records the pass changed, in order
};
Progress progress;

// "1-3, 7, 9": user numbers in ascending order, runs of them joined.
std::string numberRanges(const std::vector<std::int32_t>& numbers) {
    std::string text;
    for (std::size_t i = 0; i < numbers.size();) {
        std::size_t last = i;
        while (last + 1 < numbers.size() && numbers[last + 1] == numbers[last] + 1)
            ++last;
        if (!text.empty())
            text += ", ";
        text += std::to_string(numbers[i]);
        if (last > i) {
            text += '-';
            text += std::to_string(numbers[last]);
        }
        i = last + 1;
    }
    return text;
}

// The record of the users whose pointers or choices the pass resets (a
// preview) or reset (a run): one line of their numbers, one object each.
void recordResets(const std::vector<std::int32_t>& users, bool done) {
    if (users.empty())
        return;
    program::recordLine(std::string("users with last-read pointers or newscan choices ") +
                        (done ? "reset: " : "to reset: ") + numberRanges(users));
    for (const std::int32_t user : users)
        program::reportChange({{"type", "reset"}, {"user", user}});
}

// A stop the preview foresees: its line, and the same as an object.
void recordStop(const std::string& line, std::int32_t user, std::uint16_t code) {
    program::recordLine(line);
    program::reportChange({{"type", "stop"}, {"user", user}, {"code", code}, {"what", line}});
}

// The summary's counts, the same for the run and its preview.
JsonMembers summaryCounts(std::int64_t reset, std::int64_t marked) {
    return {{"usersReset", reset}, {"withMarks", marked}};
}

// Why the pass stops at a user, in the words of a run and of its preview alike.
std::string stopReason(std::int32_t user, std::uint16_t code) {
    const std::string what =
        user > 0 ? "The pass stops at user " + std::to_string(user) : std::string("The run stops");
    return what + " with runtime error " + std::to_string(code) + " (" + dos::describeCode(code) +
           ").";
}

// The stop-on-failure check. Exit status 2 tells that a refused run changed
// nothing, so a failure after the start never ends with it: a file gone
// missing under the run is the general failure it is.
void check(std::source_location where = std::source_location::current()) {
    if (IoStatus == dos::kFileNotFound)
        latchIoStatus(dos::kGeneralFailure);
    if (IoStatus != 0 && progress.tellScript)
        program::reportReason(stopReason(progress.user, IoStatus));
    // The users reset before the stop are reset: the record says so.
    if (IoStatus != 0 && progress.keepRecord)
        recordResets(progress.reset, true);
    checkIoStatus(where);
}

// One console text operation, then the stop-on-failure check, as every
// operation after the open is followed.
void show(Console& console, const std::string& text) {
    console.write(text);
    check();
}

void showLine(Console& console, const std::string& text) {
    show(console, text);
    console.lineEnd();
    check();
}

void emptyLine(Console& console) {
    console.lineEnd();
    check();
}

// The records the pass visits, a partial last one included, as its end test counts them.
std::uint64_t recordsVisited(std::uint64_t bytes) {
    return bytes / UserRecord::kSize + (bytes % UserRecord::kSize != 0 ? 1 : 0);
}

bool declined(const std::string& answer) {
    return answer.empty() || answer[0] == 'n' || answer[0] == 'N';
}

// Whether clearing the read marks changes the record.
bool hasReadMarks(const UserRecord& record) {
    UserRecord cleared = record;
    clearReadMarks(cleared);
    return cleared.bytes != record.bytes;
}

// The run's open of USERS: for reading and writing, or for a preview for
// reading only, refused all the same where the run's own open would be
// (a read-only mark, an immutable file, the operator's rights). On a
// write-protected disk the open succeeds for reading, as on DOS, and
// writeProtected tells that the first rewrite fails with 150.
void openUsers(RecordFile& users, bool preview, bool& writeProtected) {
    writeProtected = false;
    users.setName(kUsersFileName);
    if (!preview) {
        users.openExisting(UserRecord::kSize);
        writeProtected = users.writeProtected();
        return;
    }
    if (const std::uint16_t code = probeOpenExisting(kUsersFileName, &writeProtected); code != 0)
        latchIoStatus(code);
    else
        users.openReadOnly(UserRecord::kSize);
}

// A refusal that changed nothing, said as every tool says it, except that on
// the screen ZEROMARK's rule holds: a line it cannot write stops it.
int refuse(Console& console, bool scripted, const std::string& line, int status) {
    if (scripted)
        return program::refuse(console, scripted, line, status);
    showLine(console, line);
    return status;
}

// What the pass would do, read and not written: the users whose records it
// would change, and where it would stop: at its first rewrite on a
// write-protected disk, or at a partial last record; the preview ends as the
// run would, with the same status and reason.
int preview(RecordFile& users, std::uint64_t bytes, bool writeProtected) {
    const std::uint64_t records = recordsVisited(bytes);
    const bool partialLast = bytes % UserRecord::kSize != 0;
    const std::uint64_t whole = records - (partialLast ? 1 : 0);
    std::vector<std::int32_t> marked;
    std::int32_t resettable = 0;
    UserRecord record;
    for (std::int32_t userNumber = 1; static_cast<std::uint64_t>(userNumber) < whole;
         ++userNumber) {
        users.seek(userNumber);
        check();
        users.readRecord(record.bytes);
        check();
        ++resettable;
        if (hasReadMarks(record))
            marked.push_back(userNumber);
    }
    users.close();
    check();
    recordResets(marked, false);
    int status = 0;
    if (writeProtected && whole > 1) {
        status = dos::kWriteProtected;
        recordStop("USERS is on a write-protected disk: the run stops at its first rewrite", 1,
                   dos::kWriteProtected);
        program::reportReason(stopReason(1, dos::kWriteProtected));
    } else if (partialLast && records > 1) {
        status = dos::kShortRead;
        const auto partial = static_cast<std::int32_t>(records - 1);
        recordStop("user " + std::to_string(partial) + " is a partial record of " +
                       std::to_string(bytes % UserRecord::kSize) +
                       " bytes: the run stops there with runtime error 100",
                   partial, dos::kShortRead);
        program::reportReason(stopReason(partial, dos::kShortRead));
    }
    program::reportSummary("dry run: " + std::to_string(resettable) + " users to reset, " +
                               std::to_string(marked.size()) + " with pointers or choices set",
                           summaryCounts(resettable, static_cast<std::int64_t>(marked.size())));
    return status;
}

// USERS that cannot be opened: nothing to do, and nothing is shown; a script is told, and so is
// the operator, after the screen, when USERS is there but cannot be opened (held by another
// program, say), since the run then ends without its work and the screen says nothing.
int nothingToReset(bool scripted, std::uint16_t code) {
    if (!scripted) {
        if (code != dos::kFileNotFound && code != dos::kPathNotFound)
            program::reportReason(lines::cannotOpen(kUsersFileName, code));
        return 0;
    }
    program::reportReason(code == dos::kFileNotFound ? lines::fileMissing(kUsersFileName)
                                                     : lines::cannotOpen(kUsersFileName, code));
    return exit_status::kNoInput;
}

// Two spellings and neither is USERS: which one is the board's is the operator's to say.
int refuseClash(Console& console, bool scripted, const NameClash& clash) {
    return refuse(console, scripted, lines::twoSpellings(clash), exit_status::kRefused);
}

} // namespace

int runZeromark(Console& console, const program::ToolOptions& options) {
    const bool scripted = options.yes || options.dryRun;
    // A folder typed after the command was meant as the board: refused before
    // anything of the current folder's board is looked at.
    if (const auto folder = program::folderAmongOperands(options.operands))
        return refuse(console, scripted, lines::folderNotTaken("ZEROMARK", *folder),
                      exit_status::kRefused);
    // USERS is looked up before the lock, without opening it, so that no lock
    // file is made where there is no USERS to reset. Its facts tell how many
    // names it has, which the run needs once it knows it could write it.
    const HostPath found = resolveDosPath(kUsersFileName, Lookup::Existing);
    if (found.code != 0) {
        if (found.clash)
            return refuseClash(console, scripted, *found.clash);
        return nothingToReset(scripted, found.code);
    }

    // Held for the whole run and taken before USERS is opened, so that no
    // other run changes USERS meanwhile, nor replaces it with a copy made
    // before these resets. A preview makes no lock file: it holds a share of
    // the existing one while it reads, so that a run started meanwhile waits
    // its turn, and it sees a run that holds the board.
    BoardLock lock;
    switch (options.dryRun ? lock.acquireForPreview(kUsersLockName)
                           : lock.acquire(kUsersLockName)) {
    case LockResult::Held:
        break;
    case LockResult::Busy:
        return refuse(console, scripted, lines::boardBusy(kUsersLockName), exit_status::kBoardBusy);
    case LockResult::Unavailable:
        takeIoStatus();
        return refuse(console, scripted, lines::lockUnavailable(lock.reason()),
                      exit_status::kRefused);
    }
    // A half-replaced USERS is SLIMROLL's to finish or undo: reset now, the
    // resets would be lost with the file it replaces, or be made on the wrong set.
    if (const auto leftover = interruptedPackLeftover(""))
        return refuse(console, scripted, interruptedPackLine(*leftover), exit_status::kRefused);

    // Written under a program that holds it open (a caller's session), USERS would lose what
    // either of them writes: the run is refused, and the preview ends as the run would.
    const program::InUseLook inUse = program::lookForHolders({std::string(kUsersFileName)});
    if (!inUse.refusal.empty()) {
        if (!scripted) // and after the screen, where it is not lost with the screen
            program::reportReason(inUse.refusal);
        return refuse(console, scripted, inUse.refusal, exit_status::kBoardBusy);
    }
    if (options.dryRun && inUse.partial)
        program::recordLine("note: " + lines::holdersUnseen());

    RecordFile users;
    bool writeProtected = false;
    openUsers(users, options.dryRun, writeProtected);
    if (const std::uint16_t code = takeIoStatus(); code != 0) {
        if (const auto& clash = lastNameClash())
            return refuseClash(console, scripted, *clash);
        if (lines::refusedAsNoPlainFile(lastRefusedEntry()))
            return refuse(console, scripted, lines::notAPlainFile(*lastRefusedEntry()),
                          exit_status::kRefused);
        return nothingToReset(scripted, code);
    }

    // User numbers are counted and shown in 32 bits: a USERS with more records
    // is refused whole rather than reset in part.
    const std::uint64_t bytes = users.sizeInBytes();
    check();
    if (recordsVisited(bytes) > kMostUserRecords)
        return refuse(
            console, scripted,
            lines::tooManyRecords(kUsersFileName, kMostUserRecords, "records", "ZEROMARK"),
            exit_status::kRefused);
    // Rewritten in place, a USERS of several names would be reset under each
    // of them: a snapshot made with cp -al would lose the pointers it keeps.
    if (found.facts.names > 1)
        return refuse(console, scripted,
                      lines::severalNames(kUsersFileName, found.facts.names, "ZEROMARK"),
                      exit_status::kRefused);
    if (options.dryRun)
        return preview(users, bytes, writeProtected);

    progress = Progress{scripted, 0, options.keepsRecord(), {}};
    console.failOnLostOutput(true);

    console.clearScreen();
    emptyLine(console);

    console.setColour(colour::kMagenta);
    showLine(console, "ZEROMARK.EXE v1.0 - Sets all LASTREAD points to zero for all users.");
    emptyLine(console);

    console.setColour(colour::kCyan);
    showLine(console, "   Use this program to reset the last read pointers for all your users.");
    showLine(console, "   This means that all messages on your system will be new to each user");
    showLine(console, "   when he enters the message section. This program will also turn on");
    showLine(console, "   all subs for newscans.");
    emptyLine(console);

    console.setColour(colour::kYellow);
    show(console, "Proceed? (y/N): ");
    const std::string answer = program::answerPrompt(console, options);
    check();
    emptyLine(console);
    if (declined(answer))
        return 0;
    // The dialogue is delivered before the pass: a screen that cannot be
    // written stops the run here, before any user is reset.
    console.flush();
    check();

    show(console, "Working on user: ");
    console.setColour(colour::kLightMagenta);

    // Wider than the board's 16-bit user numbers, so that a file of more
    // than 32,768 records is still walked record by record and never wraps
    // onto record numbers that belong to other users.
    UserRecord record;
    std::int32_t reset = 0;
    std::int32_t marked = 0;
    for (std::int32_t userNumber = 1;; ++userNumber) {
        // After the write of the user before, the position already stands at
        // this user's record; only the first user needs the move.
        if (userNumber == 1) {
            users.seek(userNumber);
            check();
        }
        const bool pastLastUser = users.atEnd();
        check();
        if (pastLastUser)
            break;

        progress.user = userNumber;
        const int column = console.cursorColumn();
        console.writeNumber(userNumber);
        check();
        show(console, "  ");
        console.moveCursor(column, console.cursorRow());

        users.seek(userNumber);
        check();
        users.readRecord(record.bytes);
        check();
        const bool hadMarks = hasReadMarks(record);
        clearReadMarks(record);
        users.seek(userNumber);
        check();
        if (writeProtected)
            latchIoStatus(dos::kWriteProtected);
        else
            users.writeRecord(record.bytes);
        check();
        program::noteBoardChanged();
        ++reset;
        marked += hadMarks ? 1 : 0;
        if (hadMarks && progress.keepRecord)
            progress.reset.push_back(userNumber);
    }

    users.close();
    check();
    progress.user = 0;
    emptyLine(console);
    console.flush();
    check();
    if (progress.keepRecord)
        recordResets(progress.reset, true);
    if (options.yes)
        program::reportSummary(std::to_string(reset) + " users reset, " + std::to_string(marked) +
                                   " of them had pointers or choices set",
                               summaryCounts(reset, marked));
    return 0;
}

} // namespace mvx::zeromark
