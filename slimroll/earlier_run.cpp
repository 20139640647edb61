// Finishing or discarding the work of an earlier run, at start.
#include "earlier_run.h"

#include "break_key.h"
#include "console.h"
#include "mail_check.h"
#include "replacement.h"
#include "replacement_journal.h"
#include "slimroll.h"

#include <algorithm>

namespace mvx {
namespace {

constexpr const char* kFinishedNote =
    "Finished replacing the user files packed by an earlier, interrupted run.";
constexpr const char* kUndoneNote =
    "The old user files are back in place: the replacement of an earlier, interrupted run "
    "could not be finished, so it was undone.";
constexpr const char* kRunAgain = "Run SLIMROLL again to finish.";
constexpr const char* kNothingChanged = "Nothing was changed.";
constexpr const char* kJournalKept =
    "SLIMROLL.JNL is kept and nothing was renamed: see \"An interrupted run\" in "
    "slimroll(1) before you run SLIMROLL again.";

int stopForOperator(Console& console, const std::vector<std::string>& lines) {
    for (const std::string& line : lines)
        reportReason(console, line);
    reportReason(console, kJournalKept);
    return slimroll::kUnfinished;
}

std::optional<int> finish(Console& console, const UserFileNames& names, const Journal& journal,
                          const std::optional<std::string>& emailDir) {
    const bool hasMail =
        std::any_of(journal.entries.begin(), journal.entries.end(),
                    [](const JournalEntry& entry) { return entry.file == BoardFile::Email; });
    // The e-mail folder must still be the one the interrupted run used: a
    // journal names no other files than this run's own.
    if (hasMail && !emailDir)
        return stopForOperator(console, {"CONFIG.BBS cannot be read, so the e-mail folder of "
                                         "the interrupted run cannot be confirmed."});
    if (hasMail && *emailDir != journal.emailDir)
        return stopForOperator(
            console, {"CONFIG.BBS names the e-mail folder \"" + shownText(*emailDir) +
                      "\", but the interrupted run used \"" + shownText(journal.emailDir) + "\"."});
    const auto mail = mailNames(journal.emailDir);
    if (!mail)
        return stopForOperator(console, {"SLIMROLL.JNL names an e-mail folder that is too long."});

    StepFailure failure;
    SettlingPlan plan;
    if (!planSettling(journal, names, *mail, plan, failure)) {
        reportFailure(console, failure, kRunAgain);
        return slimroll::kUnfinished;
    }
    if (plan.way == SettlingPlan::Way::Stop)
        return stopForOperator(console, plan.conflicts);

    holdBreak(true);
    const ReplacementEnd end = plan.way == SettlingPlan::Way::Finish
                                   ? finishReplacement(plan.files, names.journal, failure)
                                   : undoReplacement(plan.files, names.journal, failure);
    holdBreak(false);
    switch (end) {
    case ReplacementEnd::Unfinished:
        reportFailure(console, failure, kRunAgain);
        return slimroll::kUnfinished;
    case ReplacementEnd::Undone:
        // Why it could not be finished: what the plan found, or the step that failed.
        if (!plan.undoReason.empty())
            reportLine(console, plan.undoReason);
        else if (failure.code != 0)
            reportFailure(console, failure, "");
        reportLine(console, kUndoneNote);
        break;
    case ReplacementEnd::Finished:
        reportLine(console, kFinishedNote);
        break;
    }
    console.lineEnd();
    return std::nullopt;
}

} // namespace

std::optional<int> settleEarlierRun(Console& console, const UserFileNames& names,
                                    const std::optional<std::string>& emailDir) {
    StepFailure failure;
    Journal journal;
    switch (readJournal(names.journal, journal, failure)) {
    case JournalState::Unread:
        reportFailure(console, failure, kRunAgain);
        return slimroll::kUnfinished;
    case JournalState::Foreign:
        return stopForOperator(console,
                               {names.journal + " is not a journal this SLIMROLL wrote (another "
                                                "version's, or put there by hand)."});
    case JournalState::Valid:
        return finish(console, names, journal, emailDir);
    case JournalState::Torn:
    case JournalState::Absent:
        break;
    }
    // The commit point was never reached: the old files stand, and whatever
    // the temporaries hold is of no use. The journal goes last, so that an
    // interruption here leaves the same verdict for the next start.
    std::vector<std::string> leftovers{names.usersTemp, names.indexTemp};
    if (emailDir)
        if (const auto mail = mailNames(*emailDir); mail && shownText(*emailDir) == *emailDir)
            leftovers.push_back(mail->emailTemp);
    leftovers.push_back(names.journal);
    for (const std::string& leftover : leftovers)
        if (!eraseLeftover(leftover, failure)) {
            reportFailure(console, failure, kNothingChanged);
            return slimroll::kFailed;
        }
    return std::nullopt;
}

} // namespace mvx
