// Finishing, undoing or discarding the work of an earlier run, at start; and the look that
// decides which, for the run and its preview alike.
#include "earlier_run.h"

#include "break_key.h"
#include "common_lines.h"
#include "console.h"
#include "dos_error.h"
#include "file_entries.h"
#include "io_status.h"
#include "mail_check.h"
#include "replacement_journal.h"
#include "run.h"
#include "slimroll.h"
#include "system_calls.h"

#include <algorithm>

namespace mvx::slimroll {

std::string journalKeptLine() {
    return "SLIMROLL.JNL is kept and nothing was renamed: see \"An interrupted run\" in " +
           lines::manualPage("slimroll") + " before you run SLIMROLL again.";
}

namespace {

constexpr const char* kFinishedNote =
    "Finished replacing the user files packed by an earlier, interrupted run.";
constexpr const char* kUndoneNote =
    "The old user files are back in place: the replacement of an earlier, interrupted run "
    "could not be finished, so it was undone.";

EarlierRun stopFor(std::vector<std::string> reasons) {
    EarlierRun look;
    look.kind = EarlierRun::Kind::Stop;
    look.reasons = std::move(reasons);
    look.reasons.push_back(journalKeptLine());
    return look;
}

EarlierRun stopOnFailure(const program::StepFailure& failure) {
    EarlierRun look;
    look.kind = EarlierRun::Kind::Stop;
    look.failure = failure;
    look.reasons = {program::failureText(failure, kRunAgain)};
    return look;
}

EarlierRun lookAtReplacement(const UserFileNames& names, const Journal& journal,
                             const std::optional<std::string>& emailDir) {
    const bool hasMail =
        std::any_of(journal.entries.begin(), journal.entries.end(),
                    [](const JournalEntry& entry) { return entry.file == BoardFile::Email; });
    // The e-mail folder must still be the one the interrupted run used: a
    // journal names no other files than this run's own.
    if (hasMail && !emailDir)
        return stopFor({"CONFIG.BBS cannot be read, so the e-mail folder of the interrupted run "
                        "cannot be confirmed."});
    if (hasMail && *emailDir != journal.emailDir)
        return stopFor({"CONFIG.BBS names the e-mail folder \"" + shownText(*emailDir) +
                        "\", but the interrupted run used \"" + shownText(journal.emailDir) +
                        "\"."});
    const auto mail = mailNames(journal.emailDir);
    if (!mail)
        return stopFor({"SLIMROLL.JNL names an e-mail folder that is too long."});
    EarlierRun look;
    program::StepFailure failure;
    if (!planSettling(journal, names, *mail, look.plan, failure))
        return stopOnFailure(failure);
    if (look.plan.way == SettlingPlan::Way::Stop)
        return stopFor(look.plan.conflicts);
    look.kind = EarlierRun::Kind::Settle;
    return look;
}

// What would keep the start from removing a leftover, found by looking: a
// folder in its place, or a folder whose names may not change.
std::optional<program::StepFailure> removalObstacle(const std::string& leftover) {
    const EntryFacts facts = entryFactsOf(leftover);
    if (facts.code == dos::kPathNotFound || (facts.code == 0 && !facts.exists))
        return std::nullopt;
    if (facts.code != 0)
        return program::StepFailure{"find", leftover, facts.code};
    if (facts.isFolder)
        return program::StepFailure{"erase", leftover, dos::kAccessDenied};
    const sys::ReplaceObstacle obstacle = obstacleToReplacing(leftover);
    if (const std::uint16_t code = takeIoStatus(); code != 0)
        return program::StepFailure{"find", leftover, code};
    switch (obstacle) {
    case sys::ReplaceObstacle::None:
        return std::nullopt;
    case sys::ReplaceObstacle::ReadOnlyFileSystem:
        return program::StepFailure{"erase", leftover, dos::kWriteProtected};
    default: // the system refuses the removal: DOS's access denied
        return program::StepFailure{"erase", leftover, dos::kAccessDenied};
    }
}

// What the settling did, said; nothing when the run goes on to its prompt. What it settled is
// on the screen even in a run for a script: the record tells the script.
std::optional<int> sayHowSettled(program::Run& run, const SettlingPlan& plan, ReplacementEnd end,
                                 const program::StepFailure& failure, PackRecord& record) {
    switch (end) {
    case ReplacementEnd::Unfinished:
        run.reportFailure(failure, kRunAgain);
        return slimroll::kUnfinished;
    case ReplacementEnd::Undone:
        // Why it could not be finished: what the plan found, or the step that failed.
        if (!plan.undoReason.empty())
            run.sayOnScreen(plan.undoReason);
        else if (failure.code != 0)
            run.sayOnScreen(program::failureText(failure, ""));
        run.sayOnScreen(kUndoneNote);
        recordStep(record, "settle", kUndoneNote);
        break;
    case ReplacementEnd::Finished:
        run.sayOnScreen(kFinishedNote);
        recordStep(record, "settle", kFinishedNote);
        break;
    }
    return std::nullopt;
}

std::optional<int> carryOut(program::Run& run, const UserFileNames& names, EarlierRun& look,
                            PackRecord& record) {
    SettlingPlan& plan = look.plan;
    program::StepFailure failure;
    // The break and every other request to end wait until the settling has
    // ended and its line is said; then the run ends there, as it asks.
    holdBreak(true);
    const ReplacementEnd end = plan.way == SettlingPlan::Way::Finish
                                   ? finishReplacement(run, plan.files, names.journal, failure)
                                   : undoReplacement(run, plan.files, names.journal, failure);
    const std::optional<int> ended = sayHowSettled(run, plan, end, failure, record);
    holdBreak(false);
    if (endingPending())
        run.console().flush();
    if (ended)
        return ended;
    run.console().lineEnd();
    return std::nullopt;
}

// What the start of a run would do to settle the earlier run, listed by a preview, which
// goes no further: the pack it would preview depends on the settled board.
void listSettling(const SettlingPlan& plan, PackRecord& record) {
    if (plan.way == SettlingPlan::Way::Undo) {
        recordStep(record, "undo", plan.undoReason);
        for (const FileState& file : plan.files)
            if (!file.targetIsOld)
                recordStep(record, "undo",
                           file.oldExisted
                               ? file.names.backup + " would be put back as " + file.names.target
                               : file.names.target + " would be removed, as the board had none");
        recordStep(record, "undo",
                   "the packing preview follows once the interrupted run is undone; run "
                   "SLIMROLL once, then preview again");
        return;
    }
    for (const FileState& file : plan.files)
        if (!file.targetIsNew)
            recordStep(record, "finish",
                       file.names.temporary + " would replace " + file.names.target);
    recordStep(record, "finish",
               "the packing preview follows once the interrupted run is finished; run SLIMROLL "
               "once, then preview again");
}

} // namespace

std::string leftoverFailureLine(const program::StepFailure& failure) {
    return program::failureText(failure, lines::kNothingChanged);
}

EarlierRun lookAtEarlierRun(const UserFileNames& names,
                            const std::optional<std::string>& emailDir) {
    program::StepFailure failure;
    Journal journal;
    switch (readJournal(names.journal, journal, failure)) {
    case JournalState::Unread:
        // Out of descriptors or memory, the look learnt nothing of a journal: no earlier run is
        // known to be unfinished, and this one stops before it changes anything.
        if (sys::isExhaustion(failure.code)) {
            EarlierRun look;
            look.kind = EarlierRun::Kind::Failed;
            look.failure = failure;
            return look;
        }
        return stopOnFailure(failure);
    case JournalState::Foreign:
        return stopFor({names.journal + " is not a journal this SLIMROLL wrote (another "
                                        "version's, or put there by hand)."});
    case JournalState::Valid:
        return lookAtReplacement(names, journal, emailDir);
    case JournalState::Torn:
    case JournalState::Absent:
        break;
    }
    // The commit point was never reached: the old files stand, and whatever
    // the temporaries hold is of no use. The journal goes last, so that an
    // interruption of their removal leaves the same verdict for the next start.
    std::vector<std::string> candidates{names.usersTemp, names.indexTemp};
    if (emailDir)
        if (const auto mail = mailNames(*emailDir); mail && shownText(*emailDir) == *emailDir)
            candidates.push_back(mail->emailTemp);
    candidates.push_back(names.journal);
    EarlierRun look;
    for (const std::string& leftover : candidates) {
        if (const auto obstacle = removalObstacle(leftover)) {
            look.kind = EarlierRun::Kind::Failed;
            look.failure = *obstacle;
            return look;
        }
        if (entryFactsOf(leftover).exists)
            look.leftovers.push_back(leftover);
    }
    return look;
}

std::optional<int> settleEarlierRun(program::Run& run, const UserFileNames& names,
                                    const std::optional<std::string>& emailDir,
                                    PackRecord* record) {
    PackRecord unkept;
    PackRecord& settled = record != nullptr ? *record : unkept;
    // A preview lists where the start would stop, with the run's reasons.
    const auto stop = [&](const std::string& line) {
        if (run.previewing())
            recordStep(settled, "stop", line);
        run.sayReasonAfterStep(line);
    };
    EarlierRun look = lookAtEarlierRun(names, emailDir);
    switch (look.kind) {
    case EarlierRun::Kind::Stop:
        for (const std::string& reason : look.reasons)
            stop(reason);
        return slimroll::kUnfinished;
    case EarlierRun::Kind::Failed:
        stop(leftoverFailureLine(look.failure));
        return slimroll::kFailed;
    case EarlierRun::Kind::Settle:
        if (run.previewing()) {
            listSettling(look.plan, settled);
            return slimroll::kDone;
        }
        return carryOut(run, names, look, settled);
    case EarlierRun::Kind::None:
        break;
    }
    program::StepFailure failure;
    for (const std::string& leftover : look.leftovers) {
        // A preview removes nothing: it lists what the start would remove.
        if (!run.previewing() && !eraseLeftover(leftover, failure)) {
            run.reportFailure(failure, lines::kNothingChanged);
            return slimroll::kFailed;
        }
        recordLeftoverRemoved(settled, leftover);
    }
    return std::nullopt;
}

} // namespace mvx::slimroll
