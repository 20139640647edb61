// An interrupted SLIMROLL: its journal and temporaries, and what the next run would do with them,
// worked out by SLIMROLL's own settling code without renaming or removing anything.
#include "board_checks.h"

#include "board_file_names.h"
#include "board_files.h"
#include "common_lines.h"
#include "config_file.h"
#include "file_entries.h"
#include "mail_check.h"
#include "pack_leftovers.h"
#include "replacement.h"
#include "replacement_journal.h"

#include <algorithm>

namespace mvx::boardcheck {
namespace {

// Turns the state of SLIMROLL's journal into findings. checkInterruptedPack first reports a
// leftover that blocks ZEROMARK, then takes the e-mail folder from CONFIG.BBS and branches on what
// reading the journal gave. An absent or torn journal means the commit point was not reached, so
// leftoversOfUnfinishedRun looks for temporaries still standing. A valid one goes to finishing,
// which gets a plan from planSettling and words it file by file. The e-mail folder travels as an
// optional, where no value means CONFIG.BBS could not be read whole.
const std::string kJournal = "SLIMROLL.JNL";
// A clause without its full stop: callers put it behind a colon, a semicolon or "So" and add the
// stop themselves.
std::string stops() {
    return "the next SLIMROLL stops with status 4 and changes nothing; see \"An interrupted run\" "
           "in " +
           lines::manualPage("slimroll");
}

// SLIMROLL writes the names in the board's folder in lower case with a
// trailing dot ("users."); the board stores them in upper case.
std::string boardFileName(const std::string& dosName) {
    // A name with a folder or drive part is shown as it is spelt; only bare names in the board's
    // folder are turned into the board's form.
    if (dosName.find_first_of("\\/:") != std::string::npos)
        return shownName(dosName);
    std::string name = dosName;
    while (!name.empty() && name.back() == '.')
        name.pop_back();
    // Changes the letters a to z alone, whatever the locale, so other bytes of a DOS name stay as
    // they are: "users." has lost its dot above and becomes "USERS" here.
    for (char& c : name)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return shownName(name);
}

// An entry whose facts cannot be had counts as not present, so a failed look gives no finding
// about a leftover.
bool present(const std::string& dosName) {
    const EntryFacts facts = entryFactsOf(dosName);
    return facts.code == 0 && facts.exists;
}

// The e-mail folder the settling would use: CONFIG.BBS read whole, as SLIMROLL
// reads it before its prompt.
std::optional<std::string> settlingEmailDir() {
    ConfigRecord config;
    if (!readConfigQuietly(config))
        return std::nullopt;
    return emailDir(config);
}

// Serves both the absent and the torn journal, since in either case the old files still stand and
// only temporaries can be left over.
void leftoversOfUnfinishedRun(const UserFileNames& names, const std::optional<std::string>& dir,
                              Findings& findings) {
    const std::string removed =
        "left by an interrupted SLIMROLL that had not reached its commit point: the old files "
        "stand, and the next SLIMROLL removes it.";
    for (const std::string& name : {names.usersTemp, names.indexTemp})
        if (present(name))
            findings.warning(boardFileName(name), removed);
    // Without a readable CONFIG.BBS the place of the mail temporary is unknown, so only the two
    // temporaries above are reported.
    if (!dir)
        return;
    const auto mail = mailNames(*dir);
    if (!mail || !present(mail->emailTemp))
        return;
    // SLIMROLL removes EMAIL.TMP only through a folder text it can trust.
    if (shownText(*dir) == *dir)
        findings.warning(shownName(mail->emailTemp), removed);
    else
        findings.warning(shownName(mail->emailTemp),
                         "left by an interrupted SLIMROLL; it stays, as the e-mail folder's "
                         "text is not one SLIMROLL removes files through.");
}

// The checks run in the order in which they can rule out settling: the configuration, the folder
// it names, the length of that folder's name, then the files themselves. Each failure is reported
// and ends the function, so a plan is made only when the ones before it passed.
void finishing(const UserFileNames& names, const Journal& journal,
               const std::optional<std::string>& dir, Findings& findings) {
    // CONFIG.BBS matters only if the interrupted run was replacing EMAIL. With no such entry in
    // the journal, an unreadable or changed configuration is no obstacle and both checks below are
    // passed over.
    const bool hasMail =
        std::any_of(journal.entries.begin(), journal.entries.end(),
                    [](const JournalEntry& entry) { return entry.file == BoardFile::Email; });
    if (hasMail && !dir) {
        findings.error(kJournal, "CONFIG.BBS cannot be read whole, so the e-mail folder of the "
                                 "interrupted run cannot be confirmed: " +
                                     stops() + ".");
        return;
    }
    // dir holds a value here whenever hasMail is true, because the case without one has returned
    // above. The texts are compared exactly, so a different spelling of the same folder counts as
    // a different folder.
    if (hasMail && *dir != journal.emailDir) {
        findings.error(kJournal, "CONFIG.BBS names the e-mail folder \"" + shownText(*dir) +
                                     "\", but the interrupted run used \"" +
                                     shownText(journal.emailDir) + "\": " + stops() + ".");
        return;
    }
    // Built from the folder the journal recorded, as that is where the interrupted run put its
    // files.
    const auto mail = mailNames(journal.emailDir);
    if (!mail) {
        findings.error(kJournal, "it names an e-mail folder that is too long: " + stops() + ".");
        return;
    }
    SettlingPlan plan;
    program::StepFailure failure;
    if (!planSettling(journal, names, *mail, plan, failure)) {
        findings.error(shownName(failure.file), "cannot be read (" + failure.verb +
                                                    "): " + describeFailure(failure.code) +
                                                    ", so the next SLIMROLL cannot settle the "
                                                    "interrupted run either.");
        return;
    }
    // Conflicts are reported before the way is looked at, and each text is a sentence of its own,
    // which is why "So" can follow it.
    for (const std::string& conflict : plan.conflicts)
        findings.error(kJournal, shownText(conflict) + " So " + stops() + ".");
    // The conflicts have already said that the next run stops, so nothing about finishing or
    // undoing may follow.
    if (plan.way == SettlingPlan::Way::Stop)
        return;
    if (plan.way == SettlingPlan::Way::Undo) {
        findings.warning(kJournal, "an interrupted SLIMROLL passed its commit point, but its "
                                   "replacement cannot be finished (" +
                                       shownText(plan.undoReason) +
                                       "): the next run undoes it before its prompt and puts "
                                       "the old files back.");
        // A target that already is the old file needs no step and gets no line. For the others,
        // oldExisted decides between restoring the backup and removing a file the board did not
        // have before.
        for (const FileState& file : plan.files)
            if (!file.targetIsOld)
                findings.warning(boardFileName(file.names.target),
                                 file.oldExisted
                                     ? "the next SLIMROLL puts the old file back from " +
                                           boardFileName(file.names.backup) + "."
                                     : "the next SLIMROLL removes it: the board had "
                                       "none before the interrupted run.");
        return;
    }
    findings.warning(kJournal, "an interrupted SLIMROLL passed its commit point: the next run "
                               "finishes its replacement before its prompt.");
    // An interruption between two renames leaves some targets new already; only those still
    // waiting for their temporary are listed.
    for (const FileState& file : plan.files)
        if (!file.targetIsNew)
            findings.warning(boardFileName(file.names.temporary),
                             "the next SLIMROLL renames it over " +
                                 boardFileName(file.names.target) + ".");
}

} // namespace

void checkInterruptedPack(const BoardLook& /*look*/, Findings& findings) {
    const auto names = userFileNames(std::nullopt);
    if (!names)
        return;
    // Looked for apart from the journal's state, so this error can stand beside the findings
    // below. The empty argument means the board's own folder.
    if (const auto leftover = interruptedPackLeftover(""))
        findings.error(boardFileName(*leftover),
                       "ZEROMARK refuses to run while it stands beside USERS (status 2): run "
                       "SLIMROLL first, which finishes or undoes the interrupted pack.");
    const std::optional<std::string> dir = settlingEmailDir();
    Journal journal;
    program::StepFailure failure;
    switch (readJournal(names->journal, journal, failure)) {
    case JournalState::Absent:
        leftoversOfUnfinishedRun(*names, dir, findings);
        return;
    // A torn journal does not rule out temporaries, so they are looked for here just as when there
    // is no journal.
    case JournalState::Torn:
        findings.warning(kJournal, "never became whole: the interrupted run had not reached its "
                                   "commit point, the old files stand, and the next SLIMROLL "
                                   "removes it.");
        leftoversOfUnfinishedRun(*names, dir, findings);
        return;
    case JournalState::Foreign:
        findings.error(kJournal, "not a journal this SLIMROLL wrote (another version's, or put "
                                 "there by hand): " +
                                     stops() + ".");
        return;
    case JournalState::Unread:
        findings.error(kJournal,
                       "cannot be read: " + describeFailure(failure.code) + "; " + stops() + ".");
        return;
    case JournalState::Valid:
        finishing(*names, journal, dir, findings);
        return;
    }
}

} // namespace mvx::boardcheck
