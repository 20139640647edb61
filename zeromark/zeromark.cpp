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
#include "run.h"
#include "user_record.h"

#include <cstdint>
#include <optional>
#include <source_location>
#include <string>
#include <vector>

namespace mvx::zeromark {
namespace {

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
void recordResets(program::Run& run, const std::vector<std::int32_t>& users, bool done) {
    if (users.empty())
        return;
    run.recordLine(std::string("users with last-read pointers or newscan choices ") +
                   (done ? "reset: " : "to reset: ") + numberRanges(users));
    for (const std::int32_t user : users)
        run.reportChange({{"type", "reset"}, {"user", user}});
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

// The latched code of a step after the start. Exit status 2 tells that a
// refused run changed nothing, so a failure after the start never ends with
// it: a file gone missing under the run is the general failure it is.
std::uint16_t failureAfterTheStart() {
    if (IoStatus == dos::kFileNotFound)
        latchIoStatus(dos::kGeneralFailure);
    return IoStatus;
}

// The stop-on-failure check of a step before the dialogue, whose stop no script is told of.
void checkStep(std::source_location where = std::source_location::current()) {
    failureAfterTheStart();
    checkIoStatus(where);
}

// A reason at the screen, by ZEROMARK's rule: a line of its dialogue, written in the colour of
// the moment and checked as every line is, so that a line it cannot write stops it.
void sayOnScreen(Console& console, const std::string& line) {
    console.write(line);
    checkStep();
    console.lineEnd();
    checkStep();
}

// The steps from the dialogue on, each followed by the stop-on-failure check, and where the
// pass stands: for the reason a script is told when it stops, and for the record of the users
// reset before the stop.
class Steps {
public:
    explicit Steps(program::Run& run) : run_(run) {}

    // The user being worked on, 0 outside the pass.
    void atUser(std::int32_t user) { user_ = user; }
    // A user whose record the pass changed.
    void resetDone(std::int32_t user) {
        if (run_.keepsRecord())
            reset_.push_back(user);
    }
    [[nodiscard]] const std::vector<std::int32_t>& resetSoFar() const { return reset_; }

    void check(std::source_location where = std::source_location::current()) {
        if (const std::uint16_t code = failureAfterTheStart(); code != 0) {
            if (run_.scripted())
                run_.reportReason(stopReason(user_, code));
            // The users reset before the stop are reset: the record says so.
            if (run_.keepsRecord())
                recordResets(run_, reset_, true);
        }
        checkIoStatus(where);
    }

    // One console text operation, then the check, as every operation after the open is followed.
    void show(const std::string& text) {
        run_.console().write(text);
        check();
    }
    void showLine(const std::string& text) {
        show(text);
        run_.console().lineEnd();
        check();
    }
    void emptyLine() {
        run_.console().lineEnd();
        check();
    }

private:
    program::Run& run_;
    std::int32_t user_ = 0;
    std::vector<std::int32_t> reset_; // in order
};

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

// Where the pass's rewrites go: into USERS (a run), or into what a preview foresees. The pass
// itself is one, and asks the same of both.
class Sink {
public:
    Sink() = default;
    Sink(const Sink&) = delete;
    Sink& operator=(const Sink&) = delete;
    virtual ~Sink() = default;

    // The pass begins, and comes to a user: a run shows where it stands.
    virtual void begin() = 0;
    virtual void comeTo(std::int32_t user) = 0;
    // Just after the read of a user's record: whether the pass ends there. A run's failed read
    // stops it at the check that follows.
    virtual bool endsAtRead(std::int32_t user, const RecordFile& users) = 0;
    // A user's record with its marks cleared, USERS standing at its place.
    virtual void rewrite(RecordFile& users, std::int32_t user, const UserRecord& record,
                         bool hadMarks) = 0;
    // The pass is over, USERS closed: what it did, or would do, told; the run's status.
    [[nodiscard]] virtual int end() = 0;
};

// The run's sink: each record written back, the count shown on the screen.
class WritingSink final : public Sink {
public:
    WritingSink(program::Run& run, Steps& steps) : run_(run), steps_(steps) {}

    void begin() override {
        steps_.show("Working on user: ");
        run_.console().setColour(colour::kLightMagenta);
    }

    void comeTo(std::int32_t user) override {
        Console& console = run_.console();
        const int column = console.cursorColumn();
        console.writeNumber(user);
        steps_.check();
        steps_.show("  ");
        console.moveCursor(column, console.cursorRow());
    }

    bool endsAtRead(std::int32_t, const RecordFile&) override { return false; }

    // On a write-protected disk USERS is open for reading only, and this first write fails
    // with 150.
    void rewrite(RecordFile& users, std::int32_t user, const UserRecord& record,
                 bool hadMarks) override {
        users.writeRecord(record.bytes);
        steps_.check();
        run_.noteBoardChanged();
        ++reset_;
        marked_ += hadMarks ? 1 : 0;
        if (hadMarks)
            steps_.resetDone(user);
    }

    int end() override {
        steps_.emptyLine();
        run_.console().flush();
        steps_.check();
        if (run_.keepsRecord())
            recordResets(run_, steps_.resetSoFar(), true);
        if (run_.options().yes)
            run_.reportSummary(std::to_string(reset_) + " users reset, " + std::to_string(marked_) +
                                   " of them had pointers or choices set",
                               summaryCounts(reset_, marked_));
        return 0;
    }

private:
    program::Run& run_;
    Steps& steps_;
    std::int32_t reset_ = 0;
    std::int32_t marked_ = 0;
};

// The preview's sink: nothing written, nothing shown; the users the run would reset, and the
// first stop it would meet, told as the run would end.
class RecordingSink final : public Sink {
public:
    // writeProtected: USERS is on a write-protected disk, where the run's first rewrite fails.
    RecordingSink(program::Run& run, bool writeProtected)
        : run_(run), writeProtected_(writeProtected) {}

    void begin() override {}
    void comeTo(std::int32_t) override {}

    // The short read of a partial last record is the stop the run meets there.
    bool endsAtRead(std::int32_t user, const RecordFile& users) override {
        if (IoStatus != dos::kShortRead)
            return false;
        takeIoStatus();
        const std::uint64_t got =
            users.position() - static_cast<std::uint64_t>(user) * UserRecord::kSize;
        foresee("user " + std::to_string(user) + " is a partial record of " + std::to_string(got) +
                    " bytes: the run stops there with runtime error 100",
                user, dos::kShortRead);
        return true;
    }

    void rewrite(RecordFile&, std::int32_t user, const UserRecord&, bool hadMarks) override {
        if (writeProtected_)
            foresee("USERS is on a write-protected disk: the run stops at its first rewrite", user,
                    dos::kWriteProtected);
        ++resettable_;
        if (hadMarks)
            marked_.push_back(user);
    }

    int end() override {
        recordResets(run_, marked_, false);
        if (stop_) {
            run_.recordLine(stop_->line);
            run_.reportChange({{"type", "stop"},
                               {"user", stop_->user},
                               {"code", stop_->code},
                               {"what", stop_->line}});
            run_.reportReason(stopReason(stop_->user, stop_->code));
        }
        run_.reportSummary("dry run: " + std::to_string(resettable_) + " users to reset, " +
                               std::to_string(marked_.size()) + " with pointers or choices set",
                           summaryCounts(resettable_, static_cast<std::int64_t>(marked_.size())));
        return stop_ ? stop_->code : 0;
    }

private:
    struct Stop {
        std::string line;
        std::int32_t user;
        std::uint16_t code;
    };

    // The run ends at its first stop: a later one is never met.
    void foresee(std::string line, std::int32_t user, std::uint16_t code) {
        if (!stop_)
            stop_ = Stop{std::move(line), user, code};
    }

    program::Run& run_;
    const bool writeProtected_;
    std::int32_t resettable_ = 0;
    std::vector<std::int32_t> marked_;
    std::optional<Stop> stop_;
};

// The pass over USERS, one for the run and its preview: each user read, its marks cleared, and
// its record handed to the sink. Wider than the board's 16-bit user numbers, so that a file of
// more than 32,768 records is still walked record by record and never wraps onto record numbers
// that belong to other users.
int resetUsers(RecordFile& users, Steps& steps, Sink& sink) {
    sink.begin();
    UserRecord record;
    for (std::int32_t user = 1;; ++user) {
        // Set again for each user, as a preview's rewrite moves nothing (a seek costs no request).
        users.seek(user);
        steps.check();
        const bool pastLastUser = users.atEnd();
        steps.check();
        if (pastLastUser)
            break;

        steps.atUser(user);
        sink.comeTo(user);
        users.readRecord(record.bytes);
        if (sink.endsAtRead(user, users))
            break;
        steps.check();
        const bool hadMarks = hasReadMarks(record);
        clearReadMarks(record);
        users.seek(user);
        steps.check();
        sink.rewrite(users, user, record, hadMarks);
    }
    users.close();
    steps.check();
    steps.atUser(0);
    return sink.end();
}

// The dialogue, as the operator has always seen it: whether to go ahead. A run for a script
// answers the prompt with --yes.
bool goAhead(program::Run& run, Steps& steps) {
    Console& console = run.console();
    console.failOnLostOutput(true);

    console.clearScreen();
    steps.emptyLine();

    console.setColour(colour::kMagenta);
    steps.showLine("ZEROMARK.EXE v1.0 - Sets all LASTREAD points to zero for all users.");
    steps.emptyLine();

    console.setColour(colour::kCyan);
    steps.showLine("   Use this program to reset the last read pointers for all your users.");
    steps.showLine("   This means that all messages on your system will be new to each user");
    steps.showLine("   when he enters the message section. This program will also turn on");
    steps.showLine("   all subs for newscans.");
    steps.emptyLine();

    console.setColour(colour::kYellow);
    steps.show("Proceed? (y/N): ");
    const std::string answer = run.answerPrompt();
    steps.check();
    steps.emptyLine();
    if (declined(answer))
        return false;
    // The dialogue is delivered before the pass: a screen that cannot be
    // written stops the run here, before any user is reset.
    console.flush();
    steps.check();
    return true;
}

// USERS that cannot be opened: nothing to do, and nothing is shown; a script is told, and so is
// the operator, after the screen, when USERS is there but cannot be opened (held by another
// program, say), since the run then ends without its work and the screen says nothing.
int nothingToReset(program::Run& run, std::uint16_t code) {
    if (!run.scripted()) {
        if (code != dos::kFileNotFound && code != dos::kPathNotFound)
            run.reportReason(lines::cannotOpen(kUsersFileName, code));
        return 0;
    }
    run.reportReason(code == dos::kFileNotFound ? lines::fileMissing(kUsersFileName)
                                                : lines::cannotOpen(kUsersFileName, code));
    return exit_status::kNoInput;
}

// Two spellings and neither is USERS: which one is the board's is the operator's to say.
int refuseClash(program::Run& run, const NameClash& clash) {
    return run.refuse(lines::twoSpellings(clash), exit_status::kRefused);
}

// What keeps a run that holds the board from USERS: a pack left half done beside it, or another
// program that holds it open.
std::optional<int> refusalUnderTheLock(program::Run& run) {
    // A half-replaced USERS is SLIMROLL's to finish or undo: reset now, the
    // resets would be lost with the file it replaces, or be made on the wrong set.
    if (const auto leftover = interruptedPackLeftover(""))
        return run.refuse(interruptedPackLine(*leftover), exit_status::kRefused);

    // Written under a program that holds it open (a caller's session), USERS would lose what
    // either of them writes: the run is refused, and the preview ends as the run would.
    const program::InUseLook inUse = program::lookForHolders({std::string(kUsersFileName)});
    if (!inUse.refusal.empty()) {
        if (!run.scripted()) // and after the screen, where it is not lost with the screen
            run.reportReason(inUse.refusal);
        return run.refuse(inUse.refusal, exit_status::kBoardBusy);
    }
    if (run.previewing() && inUse.partial)
        run.recordLine("note: " + lines::holdersUnseen());
    return std::nullopt;
}

// The run's open of USERS, or the ending it meets: for reading and writing, or for a preview
// for reading only, refused all the same where the run's own open would be (a read-only mark,
// an immutable file, the operator's rights). On a write-protected disk the open succeeds for
// reading, as on DOS; for a preview writeProtected tells that the run's first rewrite fails.
std::optional<int> openUsers(program::Run& run, RecordFile& users, bool& writeProtected) {
    users.setName(kUsersFileName);
    if (!run.previewing())
        users.openExisting(UserRecord::kSize);
    else if (const std::uint16_t code = probeOpenExisting(kUsersFileName, &writeProtected);
             code != 0)
        latchIoStatus(code);
    else
        users.openReadOnly(UserRecord::kSize);
    const std::uint16_t code = takeIoStatus();
    if (code == 0)
        return std::nullopt;
    if (const auto& clash = lastNameClash())
        return refuseClash(run, *clash);
    if (lines::refusedAsNotAPlainFile(lastRefusedEntry()))
        return run.refuse(lines::notAPlainFile(*lastRefusedEntry()), exit_status::kRefused);
    return nothingToReset(run, code);
}

// A USERS open that the run would reset in part, or under other names, is refused whole.
std::optional<int> refusalOfTheOpenUsers(program::Run& run, RecordFile& users,
                                         const HostPath& found) {
    // User numbers are counted and shown in 32 bits: a USERS with more records
    // is refused whole rather than reset in part.
    const std::uint64_t bytes = users.sizeInBytes();
    checkStep();
    if (recordsVisited(bytes) > kMostUserRecords)
        return run.refuse(
            lines::tooManyRecords(kUsersFileName, kMostUserRecords, "records", "ZEROMARK"),
            exit_status::kRefused);
    // Rewritten in place, a USERS of several names would be reset under each
    // of them: a snapshot made with cp -al would lose the pointers it keeps.
    if (found.facts.names > 1)
        return run.refuse(lines::severalNames(kUsersFileName, found.facts.names, "ZEROMARK"),
                          exit_status::kRefused);
    return std::nullopt;
}

} // namespace

int runZeromark(program::Run& run) {
    run.sayOnScreenWith(sayOnScreen);
    // A folder typed after the command was meant as the board: refused before
    // anything of the current folder's board is looked at.
    if (const auto folder = program::folderAmongOperands(run.options().operands))
        return run.refuse(lines::folderNotTaken("ZEROMARK", *folder), exit_status::kRefused);
    // USERS is looked up before the lock, without opening it, so that no lock
    // file is made where there is no USERS to reset. Its facts tell how many
    // names it has, which the run needs once it knows it could write it.
    const HostPath found = resolveDosPath(kUsersFileName, Lookup::Existing);
    if (found.code != 0)
        return found.clash ? refuseClash(run, *found.clash) : nothingToReset(run, found.code);

    // Held for the whole run and taken before USERS is opened, so that no
    // other run changes USERS meanwhile, nor replaces it with a copy made
    // before these resets. A preview makes no lock file: it holds a share of
    // the existing one while it reads, so that a run started meanwhile waits
    // its turn, and it sees a run that holds the board.
    BoardLock lock;
    if (const auto refused = run.takeLock(lock, kUsersLockName))
        return *refused;
    if (const auto refused = refusalUnderTheLock(run))
        return *refused;
    RecordFile users;
    bool writeProtected = false;
    if (const auto ended = openUsers(run, users, writeProtected))
        return *ended;
    if (const auto refused = refusalOfTheOpenUsers(run, users, found))
        return *refused;

    // From here on a stop is told to a script, with the user the pass is at.
    Steps steps(run);
    if (run.previewing()) {
        RecordingSink sink(run, writeProtected);
        return resetUsers(users, steps, sink);
    }
    if (!goAhead(run, steps))
        return 0;
    WritingSink sink(run, steps);
    return resetUsers(users, steps, sink);
}

} // namespace mvx::zeromark
