#!/usr/bin/env python3
# Writes docs/reports/reliability.md from the figures and test results of tools/reliability.sh.
#
#   tools/reliability_report.py FIGURES REPORT CORPUS REGRESSIONS [RESULTS.json ...]
#
# FIGURES is the file of figure lines the sweeps wrote (MORVALUX_RELIABILITY_FIGURES); CORPUS and
# REGRESSIONS are the counts of fuzz inputs; each RESULTS.json is a GoogleTest JSON output whose
# cases fill the result columns of the situations (one not there counts as "not run").
import sys, collections, json, os
figures, out, corpus, regressions = sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4]
safety = {}
for results in sys.argv[5:]:
    if not os.path.exists(results):
        continue
    for suite in json.load(open(results)).get("testsuites", []):
        for case in suite.get("testsuite", []):
            if case.get("result") == "SKIPPED" or case.get("status") == "NOTRUN":
                safety[case["name"]] = "skipped (needs root)"
            else:
                safety[case["name"]] = "failed" if case.get("failures") else "passed"
lines = [l.split() for l in open(figures) if l.strip()]
calls = {l[1]: dict(kv.split("=") for kv in l[2:]) for l in lines if l[0] == "calls"}
# The tools as the sweep met them, in the registry's order.
tools = list(calls)
faults = collections.OrderedDict()
for l in lines:
    if l[0] == "fault":
        faults[(l[1], l[2])] = dict(zip(l[3::2], l[4::2]))
crash = next((dict(zip(l[2::2], l[3::2])) for l in lines if l[0] == "crash"), {})
recovery = next((dict(zip(l[2::2], l[3::2])) for l in lines if l[0] == "recovery"), {})
outside = {l[0]: l[2] for l in lines if l[0] in ("strace", "libfiu")}
full_disk = any(l[0] == "fulldisk" for l in lines)
suites = [dict(zip(l[0::2], l[1::2])) for l in lines if l[0] == "suite"]
fuzz = [l for l in lines if l[0] == "fuzz"]

o = []
w = o.append
w("# Reliability")
w("")
w("The promise to the system operator: whatever the disk, the operator or the data does, no tool")
w("loses or corrupts a record. These figures are measured by `tools/reliability.sh`, which writes")
w("this file; CI runs the same sweeps and replays as ordinary tests of the suite (normal and")
w("sanitized builds) and a short libFuzzer run of each target (`tools/test.sh`).")
w("")
w("## The board checker and the promises")
w("")
w("One checker (`tests/reliability/board_check.h`) snapshots the board folder before a run and")
w("judges it after; what each tool is to leave is worked out there from the bytes alone.")
w("")
w("| Tool | Promise checked after every case |")
w("|---|---|")
w("| ZEROMARK | ends with exit status 0 after a whole pass, or with the failure's code as exit status and its line \"Runtime error NNN at XXXX:XXXX.\"; each USERS record either untouched or rewritten whole (its 256 last-read pointers and 32 newscan bytes zero, every other byte as it was); no other file touched |")
w("| TOLLSET | ends normally (0, or 5 without CONFIG.BBS); each file-list record keeps its old bytes or gets the cost of its size with every other byte as it was; no list changes length; no other file touched |")
w("| SLIMROLL | USERS, USERINDX and EMAIL exactly as they were or completely packed (record 0 and the kept users, their index records, EMAIL's numbers following the users), never a mix; no temporary file or journal left, except past the commit point with exit status 4, when the next start must finish the packed set; nothing lost: after the next start the board is the packed set of the original |")
w("")
w("## System calls in a run")
w("")
w("A clean run over the sample board (six users, two of them deleted, eight mails, two sections of")
w("two areas of three files), counted at the record layer's seam:")
w("")
kinds = ["open", "close", "read", "write", "size", "stat", "lstat", "unlink", "rename", "sync",
         "opendir", "readdir", "closedir", "lock"]
w("| Tool | all | " + " | ".join(kinds) + " |")
w("|---|---:|" + "---:|" * len(kinds))
for t in tools:
    c = calls.get(t, {})
    w("| %s | %s | " % (t, c.get("total", "-")) + " | ".join(c.get(k, "0") for k in kinds) + " |")
w("")
w("## Fault sweep")
w("")
w("Every call of a run made to fail in turn through the seam, once and from then on, with EIO,")
w("ENOSPC, EACCES and EROFS; one case more, past the last call. After a SLIMROLL case a clean run")
w("follows, which must settle the board to the packed set with nothing left behind.")
w("")
w("| Tool | Faults | Cases | Second runs | Promise broken |")
w("|---|---|---:|---:|---:|")
for (t, name), f in faults.items():
    w("| %s | %s | %s | %s | %s |" % (t, name, f.get("cases", "-"), f.get("reruns", "-"), f.get("broken", "-")))
w("")
w("## Crash and power-loss sweep, SLIMROLL")
w("")
w("The run is killed (SIGKILL, no clean-up) before each of its calls. Each case gives two boards:")
w("the folder as the kill left it, and the folder as a power cut would leave it, worked out from a")
w("log of the run's flushes in the manner of LevelDB's fault-injection test: data not flushed is")
w("dropped, and names (new files, renames, removals) not made durable by a flush of their folder")
w("are undone. Each board is then settled by the next start and checked, then packed by a further")
w("run and checked against the packed set of the original board. From the boards past the commit")
w("point, the recovery itself is killed and power-cut at each of its calls, and settled again.")
w("")
w("| Figure | Value |")
w("|---|---:|")
w("| calls of a run | %s |" % crash.get("calls", "-"))
w("| crash points tried (each as killed and as power-cut) | %s |" % crash.get("cases", "-"))
w("| power-cut boards past the commit point | %s |" % crash.get("journal-states", "-"))
w("| of those, recoveries swept | %s |" % recovery.get("tried", "-"))
w("| crash points inside the recovery (each as killed and as power-cut) | %s |" % recovery.get("cases", "-"))
w("")
w("## From outside the process")
w("")
w("Against the real programs (`build/bin/`): a tmpfs mounted for the test and filled to the last")
w("byte around the board (root only; ZEROMARK and TOLLSET rewrite in place and complete, SLIMROLL")
w("fails before its commit point with the board as it was, and packs once space is freed);")
w("strace's fault injection (`-e inject=CALL:error=E:when=N`) on openat, pread64, pwrite64, read,")
w("write, statx, fsync, rename, unlink and close at points spread over each run; libfiu's preload failing calls at")
w("random, including short writes and reads that the seam cannot make.")
w("")
w("| Source | Cases |")
w("|---|---:|")
w("| full tmpfs, each program | %s |" % ("3" if full_disk else "skipped (needs root and mount)"))
w("| strace | %s |" % outside.get("strace", "skipped"))
w("| libfiu | %s |" % outside.get("libfiu", "skipped"))
w("")
w("## Shared, copied, misconfigured and tampered boards")
w("")
w("Situations that no single failing call makes, each tried on real files (a second real program")
w("where a second run is the point, links pointing into a scratch folder outside the board), in")
w("`tests/reliability/board_safety_test.cpp` and the sweeps. The result column is this measurement's.")
w("")
w("| Situation | What the board and the operator get | Result |")
w("|---|---|---|")
SITUATIONS = [
    ("MailThatCannotFollowTheUsersStopsTheRunBeforeAnythingChanges",
     "EMAIL that cannot be renumbered: unmapped drive, read-only, a folder, a folder text with a zero byte or a trailing space, a folder that does not exist, one without its trailing backslash",
     "status 2, one line naming EMAIL and the reason, every file as it was"),
    ("UsersArePackedWithoutMailOnlyWhenTheMailFolderHoldsNoEmail",
     "no EMAIL in an existing mail folder", "packed, status 0"),
    ("ASecondRunWhileOneIsPackingRefusesAndChangesNothing",
     "a second SLIMROLL (N or Y) or a ZEROMARK while one packs",
     "the second ends with 75 and changes nothing; the first packs the whole board"),
    ("ACopiedBoardCutDuringItsReplacementSettlesOnlyItself",
     "a copy of a board cut during its replacement", "the copy is finished; the original is untouched"),
    ("FilesChangedAfterACutAreNeverOverwrittenBySettling",
     "new mail, a rebuilt USERINDX, a changed or missing temporary after a cut",
     "status 4, one line per file, nothing renamed, the journal kept"),
    ("APlantedJournalRenamesNothing",
     "a well-formed journal naming two paths; a journal that is a link", "status 4, nothing renamed"),
    ("PlantedLinksAreRemovedAsEntriesAndNeverFollowed",
     "a link (dangling or not) planted as USERS.TMP, USERINDX.TMP or EMAIL.TMP",
     "the link is removed as an entry, the board is packed, nothing outside it is touched"),
    ("ABoardFileThatCannotBeReplacedIsFoundBeforeAnythingChanges",
     "USERS or USERINDX or EMAIL a link, USERINDX a folder or read-only",
     "status 2 before anything is made"),
    ("TheLeftoverEmailTmpGoesAtTheNextStartWhenCONFIGBBSCanBeRead",
     "EMAIL.TMP left by a kill, then a declined run", "removed at the start; kept when CONFIG.BBS cannot be read"),
]
for name, situation, outcome in SITUATIONS:
    w("| %s | %s | %s |" % (situation, outcome, safety.get(name, "not run")))
w("")
w("## A board shared, mounted and written to")
w("")
w("The board's own user owns its files while the sysop runs the tools as root; files are mounted")
w("over, folders made append-only, immutable, sticky or read-only; links and named pipes stand in")
w("place of board files; another program writes to the board during a run; a second tool is")
w("started after a kill. Each is tried on real files with the real programs where the point needs")
w("them (`tests/reliability/shared_board_test.cpp`, `replacement_test.cpp`, `preview_test.cpp`,")
w("`program/tests/lost_output_test.cpp`, the crash sweep); mounts, attributes and other users need")
w("root.")
w("")
w("| Situation | What the board and the operator get | Result |")
w("|---|---|---|")
SHARED = [
    ("ReplacedFilesKeepTheirOwnerGroupModeAclAndAttributes",
     "SLIMROLL as root, umask 077, on a board of `nobody:nogroup` mode 0660 with an ACL and a user attribute",
     "USERS, USERINDX and EMAIL keep owner, group, mode, ACL and attribute; the board's user reads and writes every file"),
    ("NothingIsWrittenThroughALinkInPlaceOfABoardFile",
     "a link in place of USERS or of a file list, pointing at a root-only file outside the board",
     "ZEROMARK refuses (2, one line); TOLLSET leaves the list and names it; the outside file is untouched"),
    ("RootsLockFileStillLocksForTheBoardsUser",
     "root's run makes USERS.LCK, then the board's user runs, then runs while root holds the lock",
     "the lock file gets the folder's owner; the user's run goes ahead, then ends 75 while root holds it"),
    ("ARenameThatCannotGoThroughIsRefusedBeforeAnythingIsMade",
     "EMAIL, USERINDX or USERS bind-mounted as a single file; an append-only, immutable or read-only mail or board folder",
     "status 2, one line naming the file and why, before anything is made"),
    ("AStickyFolderWhoseEmailAnotherUserOwnsIsRefusedForTheOperator",
     "a sticky mail folder whose EMAIL another user owns, SLIMROLL run by the board's user",
     "status 2 before anything is made"),
    ("ARenameRefusedAfterTheCommitPointIsUndone",
     "the rename of EMAIL.TMP or USERINDX.TMP refused after the commit point",
     "the renames made are undone from the .SLB files: the old set, status 3, nothing left over"),
    ("ASourceWrittenDuringTheRunReplacesNothing",
     "a second program appends a user to USERS, or a mail to EMAIL, after the pass read it",
     "nothing replaced, the new record kept, status 75 and one line"),
    ("KilledOrPowerCutAtEveryCallTheNextStartSettlesTheBoard",
     "a kill or power cut at each call of a pack, then ZEROMARK before SLIMROLL",
     "ZEROMARK refuses (2) while the journal or a temporary stands, and resets only a whole set; the next SLIMROLL finishes or undoes"),
    ("EndAsTheirRunsOnDamagedAndHostileBoards",
     "each tool's preview, then its run with --yes, on 21 boards: missing, short, spelt-twice files; named pipes and links as USERS, CONFIG.BBS, AREADIR.1, AREA1.1; a lock held; immutable files; a read-only mount; a folder the operator may not write; a bind-mounted EMAIL",
     "the same status and the same reasons on standard error; the preview changes nothing"),
    ("EndsWith74AndSaysWhetherTheBoardChanged",
     "standard output a full device or closed at start",
     "each run ends as it would have, then with 74 and a line saying whether the board changed; ZEROMARK stops with the write's code before it resets anyone"),
    ("EveryToolTakesTheSameUserFileOrNone",
     "`Users` and `users` side by side", "ZEROMARK and SLIMROLL refuse alike, status 2, one line naming both"),
]
for name, situation, outcome in SHARED:
    w("| %s | %s | %s |" % (situation, outcome, safety.get(name, "not run")))
changed = next((dict(zip(l[2::2], l[3::2])) for l in lines if l[0] == "changed-board"), {})
w("| a kill or a power cut at each call of the settling of a board changed after the cut | every file exactly as the board left it | %s cases |" % changed.get("cases", "-"))
w("")
w("## Fuzzing")
w("")
w("A target per tool decodes its input into edits of a small sound board (any file size, partial")
w("records, bytes and 32-bit numbers at any place, one field set in every record, files removed, a")
w("stray file with odd bytes in its name), runs the tool in the process on an in-memory screen")
w("answering \"y\", with every write outside the scratch folder refused, and checks the promise")
w("above. Corpus inputs: %s; inputs kept as regressions: %s; both replay in `fuzz_replay_tests`." % (corpus, regressions))
w("")
if fuzz and fuzz[0][1] in ("skipped", "unavailable"):
    w("The libFuzzer run was %s in this measurement." % fuzz[0][1])
else:
    w("| Target | Seconds | Inputs run | Coverage (edges) | Result |")
    w("|---|---:|---:|---:|---|")
    for l in fuzz:
        f = dict(zip(l[2::2], l[3::2]))
        w("| fuzz_%s | %s | %s | %s | %s |" % (l[1], f.get("seconds"), f.get("runs"), f.get("coverage"), f.get("result")))
w("")
w("## Test suites of this measurement")
w("")
w("| Suite | Result | Passed | Skipped |")
w("|---|---|---:|---:|")
for s in suites:
    w("| %s | %s | %s | %s |" % (s["suite"], s["result"], s["passed"], s["skipped"]))
w("")
FINDINGS = """## Faults found and fixed

| Tool | Found by | Fault | Fix |
|---|---|---|---|
| TOLLSET | fault sweep, a seek failing once | In the re-costing pass, a failed seek back to record i before the write-back left the position after the record just read, so the record was written over its neighbour: record i+1 was lost under a copy of record i. | `recostArea` (areas/file_cost.cpp) writes a record back only when both seeks to it succeeded by themselves; otherwise it steps past the record, which keeps its old bytes. The failure stays latched as before. |
| TOLLSET | fault sweep, failures from some call on | A failing end test answers "not at the end", so the passes over a file list and over an area list never ended on a disk that failed for good: the program hung. | `atEndOrFailed` (areas/file_cost.cpp): an end test that fails ends the pass; used by `recostArea` and `processSection`. |
| SLIMROLL | fault sweep, EACCES once | An EMAIL that is there but whose open the system refused counted as no EMAIL: USERS was packed and EMAIL kept the old numbers, which then named other users. | slimroll/pack_run.cpp: a refused open of EMAIL counts as "no EMAIL" only when EMAIL is marked read-only (or is a folder), as the board's own rule says; any other refusal stops the run before anything is changed (exit status 3). |
| SLIMROLL | libfiu, random failures of open, rename and unlink | A "not found" that the system gave for a file still there was taken at its word: EMAIL counted as absent at its open (USERS packed, mail left to other users), a temporary counted as renamed already, the journal or a leftover counted as erased; the run ended with 0 and the set half replaced or files left. | slimroll/pack_run.cpp and replacement/replacement_journal.cpp: such a "not found" counts only when a fresh lookup agrees; otherwise the run stops (3 before the commit point, 4 after it, the journal kept for the next start). |

| SLIMROLL | a hostile tester, boards from DOS | Mail that could not be renumbered (a folder text naming an unmapped drive, a zero byte or a trailing space in it, no trailing backslash, EMAIL read-only or a folder) counted as no mail: USERS was packed and every mail behind a dropped user named someone else. | replacement/mail_check.cpp: the users are packed without renumbering only when the mail folder exists and holds no EMAIL; anything else refuses with one line and status 2 before anything changes. |
| SLIMROLL, ZEROMARK, TOLLSET | a second run at the same time | A second SLIMROLL removed the first one's temporaries and the first then replaced EMAIL alone; ZEROMARK's resets vanished under a packed USERS. | records' BoardLock: every tool holds an exclusive lock (USERS.LCK, EMAIL.LCK, AREAS.LCK) for its whole run; a second one refuses at once with 75. |
| SLIMROLL | a copied, moved or used-after-the-cut board; a planted journal | The journal named absolute paths (a copy finished the original; any two paths could be renamed) and renamed old temporaries over files changed since the cut. | replacement/replacement_journal.cpp, replacement/replacement.cpp: the journal names no path, only the three fixed replacements in this run's folders, with a fingerprint of each file before and after; the settling renames only what matches and otherwise stops with 4, changing nothing. |
| SLIMROLL | planted links | A link planted as a temporary or the journal was followed out of the board. | Temporaries and the journal are made new without following links, leftovers removed as entries; USERS, USERINDX or EMAIL as a link is refused. |
| all | sizes past 4 GiB | 32-bit positions read a 4 GiB + 5 records USERS as 5 records. | records/RecordFile: 64-bit positions and sizes; files too large for a tool are refused before any write. |

Each is kept as a case of its own in `tests/reliability/regression_test.cpp` or
`tests/reliability/board_safety_test.cpp`.

## Findings left as they are

- A write that the system takes only in part is, for the record layer, a full disk: the record
  stands on disk as that prefix and 101 is latched. Rewriting a record in place (ZEROMARK,
  TOLLSET) the prefix is then a torn record. Linux never shortens a write to a regular file that
  needs no new space, and the record layer keeps to one request per record by design, so this is
  not changed; libfiu's short writes are aimed at SLIMROLL's new files only, where they are met.
- Failures injected before the program's main (the loader's own reads, under strace) stop the
  program before it starts; the board is then checked to be as it was.
"""
open(out, "w").write("\n".join(o).rstrip() + "\n\n" + FINDINGS)
