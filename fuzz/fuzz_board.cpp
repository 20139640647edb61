// Decoding fuzz input into a board, the in-process run with its sandbox, and the checks.
#include "fuzz_board.h"

#include "board_maker.h"
#include "byte_fields.h"
#include "config_record.h"
#include "console.h"
#include "dos_path.h"
#include "email_record.h"
#include "file_records.h"
#include "io_status.h"
#include "memory_screen.h"
#include "system_calls.h"
#include "user_record.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <unistd.h>

namespace mvx::fuzz {
namespace {

namespace fs = std::filesystem;
using reliability::Bytes;

// Bounds that keep one run short: no file grows past this.
constexpr std::size_t kLargestFile = 48 * 1024;

// decodeBoard picks a name by a byte modulo the number of entries, so adding, removing or
// reordering names changes what an existing input means. The last entry tries a control character,
// a byte that is not valid UTF-8, and a space.
const char* const kNames[] = {"USERS",
                              "USERINDX",
                              "EMAIL",
                              "CONFIG.BBS",
                              "AREADIR.1",
                              "AREADIR.2",
                              "AREADIR.3",
                              "AREADIR.4",
                              "AREADIR.5",
                              "AREA1.1",
                              "AREA2.1",
                              "AREA1.2",
                              "AREA2.2",
                              "AREA1.3",
                              "AREA1.5",
                              "AREA2.5",
                              "SLIMROLL.JNL",
                              "USERS.TMP",
                              "\x01odd\xff name.\x7f"};
constexpr std::size_t kNameCount = sizeof kNames / sizeof kNames[0];

std::size_t recordSizeOf(const std::string& name) {
    if (name == "USERS" || name == "USERS.TMP")
        return UserRecord::kSize;
    if (name == "USERINDX")
        return UserIndexRecord::kSize;
    if (name == "EMAIL")
        return EmailRecord::kSize;
    if (name == "CONFIG.BBS")
        return ConfigRecord::kSize;
    // This test must stay ahead of the next one, since the AREADIR names begin with AREA too.
    if (name.rfind("AREADIR.", 0) == 0)
        return AreaDirRecord::kSize;
    if (name.rfind("AREA", 0) == 0)
        return FileRecord::kSize;
    // Files without a record layout count as one-byte records. The result must never be 0:
    // decodeBoard divides by it and uses it as its loop's step.
    return 1;
}

// Built on the first call and kept for the life of the process, so later inputs pay only for a
// copy. The folder carries the process id to keep parallel fuzzing processes apart, and it is
// removed once the snapshot holds its contents. Without a base board no run means anything, so a
// failure aborts.
const Snapshot& baseBoard() {
    static const Snapshot kBoard = [] {
        const std::string folder =
            (fs::temp_directory_path() / ("morvalux-fuzz-base-" + std::to_string(::getpid())))
                .string();
        board::BoardPlan plan;
        plan.seed = 11;
        plan.users = 4;
        plan.deletedFraction = 0.25;
        plan.mails = 6;
        plan.sections = 5;
        plan.areasPerSection = 2;
        plan.filesPerArea = 2;
        plan.uploadFactor = 2;
        std::string error;
        if (!board::makeBoard(plan, folder, error)) {
            std::fprintf(stderr, "sample board: %s\n", error.c_str());
            std::abort();
        }
        Snapshot snapshot = reliability::takeSnapshot(folder);
        fs::remove_all(folder);
        return snapshot;
    }();
    return kBoard;
}

struct Input {
    const std::uint8_t* data;
    std::size_t size;
    std::size_t at = 0;
    bool more() const { return at < size; }
    // Past the end this gives 0 without advancing, so an operation cut short by the end of the
    // input still completes, with zeros for its missing operands.
    std::uint8_t byte() { return at < size ? data[at++] : 0; }
    std::uint16_t word() {
        // The low byte is read in a statement of its own because the operands of | have no fixed
        // order of evaluation; input bytes 0x34 0x12 must give 0x1234.
        const std::uint8_t low = byte();
        return static_cast<std::uint16_t>(low | (byte() << 8));
    }
};

// Overwrites bytes in a file, growing it with zeros where it is too short, but never past
// kLargestFile: 4 bytes at offset 49150 store only 2. A count of 0 still grows a shorter file up
// to offset.
void writeAt(Bytes& file, std::size_t offset, const std::uint8_t* bytes, std::size_t count) {
    if (offset >= kLargestFile)
        return;
    count = std::min(count, kLargestFile - offset);
    if (file.size() < offset + count)
        file.resize(offset + count, 0);
    std::copy_n(bytes, count, file.begin() + static_cast<std::ptrdiff_t>(offset));
}

// The scratch folder's absolute path, for the sandbox.
std::string scratch;

// Compares resolved paths, so that ".." and symbolic links cannot disguise where a name leads. The
// character after the prefix must be a slash, or a folder ending in 123 would pass for one ending
// in 12. The scratch folder itself does not count as inside, and a path that cannot be resolved is
// refused.
bool insideScratch(const char* path) {
    std::error_code error;
    const fs::path absolute = fs::weakly_canonical(fs::absolute(path, error), error);
    if (error)
        return false;
    const std::string text = absolute.string();
    return text.size() > scratch.size() && text.compare(0, scratch.size(), scratch) == 0 &&
           text[scratch.size()] == '/';
}

// Nothing outside the scratch folder may be written, created, renamed or
// removed, whatever folder a damaged CONFIG.BBS names.
sys::HostError sandboxedOpen(const char* path, sys::OpenMode mode, sys::FileHandle& handle) {
    // Every mode except these two counts as writing, so a mode added later is confined unless it
    // is listed here. Reading is let through wherever the path leads.
    const bool writes = mode != sys::OpenMode::ReadOnly && mode != sys::OpenMode::Folder;
    if (writes && !insideScratch(path))
        return sys::errorFromName("EACCES");
    // The call goes to realTable, not to table, whose entry is this very function during a run.
    return sys::realTable().open(path, mode, handle);
}
sys::HostError sandboxedRename(const char* from, const char* to) {
    if (!insideScratch(from) || !insideScratch(to))
        return sys::errorFromName("EACCES");
    return sys::realTable().rename(from, to);
}
sys::HostError sandboxedUnlink(const char* path) {
    if (!insideScratch(path))
        return sys::errorFromName("EACCES");
    return sys::realTable().unlink(path);
}
sys::HostError sandboxedLink(const char* existing, const char* newName) {
    // The existing name is checked as well: a hard link made inside the folder to a file outside
    // would let later writes through the new name change that file.
    if (!insideScratch(existing) || !insideScratch(newName))
        return sys::errorFromName("EACCES");
    return sys::realTable().link(existing, newName);
}

// The descriptors open in this process. Windows lists none (no /proc), so the check for
// descriptors a run left open is made on POSIX hosts only.
std::set<int> openDescriptors() {
    std::set<int> fds;
#ifndef _WIN32
    for (const auto& entry : fs::directory_iterator("/proc/self/fd"))
        fds.insert(std::atoi(entry.path().filename().c_str()));
#endif
    return fds;
}

// EMAIL as SLIMROLL finds it: emailDir from CONFIG.BBS followed by EMAIL;
// "" when that is not a file of the scratch folder itself.
std::string emailNameOf(const Snapshot& board) {
    const Bytes* config = board.find("CONFIG.BBS");
    // A missing or short CONFIG.BBS names no directory, so EMAIL is taken from the scratch folder.
    if (config == nullptr || config->size() < ConfigRecord::kSize)
        return "EMAIL";
    const std::string dir = readCountedString(*config, ConfigRecord::kEmailDirOffset, 80);
    // No separator is put between the two parts: a directory stored as SUB gives SUBEMAIL.
    const HostPath host = resolveDosPath(dir + "EMAIL", Lookup::Existing);
    if (host.code != 0 || !host.facts.exists || !insideScratch(host.path.c_str()))
        return "";
    return fs::relative(fs::weakly_canonical(fs::absolute(host.path)), scratch).string();
}

} // namespace

// Reads the input as a list of edits to a copy of the base board. Each edit takes an operation
// byte, a name byte and then its operands, so any byte string decodes to some board and the same
// bytes give the same edits. The operation is the first byte modulo 6; some cases use its high
// bits again as a variation.
Snapshot decodeBoard(const std::uint8_t* data, std::size_t size) {
    Snapshot board = baseBoard();
    Input in{data, size};
    while (in.more()) {
        const std::uint8_t op = in.byte();
        const std::string name = kNames[in.byte() % kNameCount];
        // Indexing creates an empty file when the name is absent, so every operation except the
        // erasing one leaves the file on the board, even if it writes nothing.
        Bytes& file = board.files[name];
        switch (op % 6) {
        case 0: { // any size: partial records, empty files, long ones
            // The top two bits of op scale the length by 1 to 4, reaching sizes a 16-bit word
            // cannot: op 192 with the word 20000 asks for 80000 bytes and gets 49152.
            const std::size_t length =
                std::min<std::size_t>(in.word() * (1u + (op >> 6)), kLargestFile);
            const std::size_t old = file.size();
            file.resize(length);
            // Only bytes added by growth are filled; shrinking keeps the front of the file as it
            // was.
            for (std::size_t i = old; i < length; ++i)
                file[i] = static_cast<std::uint8_t>(i * 37 + op);
            break;
        }
        case 1: { // bytes at a place
            const std::size_t offset = in.word();
            const std::size_t count = in.byte() % 32;
            std::uint8_t bytes[32]{};
            for (std::size_t i = 0; i < count; ++i)
                bytes[i] = in.byte();
            writeAt(file, offset, bytes, count);
            break;
        }
        case 2: // a file that is not there
            board.files.erase(name);
            break;
        case 3: { // a 32-bit number at a place: huge and negative sizes, counts
            const std::size_t offset = in.word();
            // Initialisers in braces are evaluated from left to right, so the bytes keep their
            // input order.
            std::uint8_t bytes[4] = {in.byte(), in.byte(), in.byte(), in.byte()};
            writeAt(file, offset, bytes, 4);
            break;
        }
        case 4: { // one field of every record: every length byte, every user number
            const std::size_t record = recordSizeOf(name);
            const std::size_t field = in.word() % record;
            // Both bytes are consumed even if only one is written, so the width does not shift the
            // operations that follow.
            std::uint8_t bytes[2] = {in.byte(), in.byte()};
            const std::size_t width = op & 0x80 ? 2 : 1;
            // Only fields that fit whole are written, and the file never grows. In a USERINDX of
            // 144 bytes, field 35 with width 2 skips the last record, as 108 + 35 + 2 is 145; in
            // the earlier records the second byte lands on the next record's length byte.
            for (std::size_t r = 0; r + field + width <= file.size(); r += record)
                std::copy_n(bytes, width, file.begin() + static_cast<std::ptrdiff_t>(r + field));
            break;
        }
        default: { // a field of one record, chosen by number
            const std::size_t record = recordSizeOf(name);
            const std::size_t r = in.byte();
            const std::size_t field = in.word() % record;
            std::uint8_t bytes[2] = {in.byte(), in.byte()};
            // Unlike the case above, this can grow the file. A record number too high for
            // kLargestFile does nothing: for USERS that starts at 22, since 22 * 2273 is 50006.
            writeAt(file, r * record + field, bytes, 2);
            break;
        }
        }
    }
    return board;
}

// Runs the tool once on the decoded board and judges it by comparing the folder before and after.
// The current directory must already be the scratch folder, as fuzzOne arranges, because the board
// is written there and the sandbox takes its boundary from it.
Verdict runOne(const ToolUnderTest& tool, const std::uint8_t* data, std::size_t size) {
    std::error_code error;
    scratch = fs::weakly_canonical(fs::current_path()).string();
    // Decoding comes before the sandbox is installed: the first call builds the base board in a
    // folder outside the scratch folder, where sandboxed writes would be refused.
    const Snapshot board = decodeBoard(data, size);
    reliability::restoreSnapshot(scratch, board);
    // Read back from disk instead of reusing the decoded board, so both sides of the comparison
    // come from takeSnapshot.
    const Snapshot before = reliability::takeSnapshot(scratch);

    const std::set<int> fdsBefore = openDescriptors();
    // Starting from the real table keeps replacements left by earlier code out of this run; the
    // four overrides must follow it.
    sys::restoreRealTable();
    sys::table().open = sandboxedOpen;
    sys::table().rename = sandboxedRename;
    sys::table().unlink = sandboxedUnlink;
    sys::table().link = sandboxedLink;
    reliability::skipDiskFlushes();
    takeIoStatus();
    int status = 0;
    std::string transcript;
    {
        MemoryScreen screen("y");
        {
            // The console's scope ends before the transcript is taken, so output its destructor
            // may still deliver to the screen is included.
            Console console(screen);
            status = reliability::runTool(tool, console);
        }
        transcript = screen.transcript();
    }
    sys::restoreRealTable();
    takeIoStatus();
    // A tool leaves to the system what it did not close; here that is this process.
    for (int fd : openDescriptors())
        if (fdsBefore.count(fd) == 0)
            ::close(fd);

    const Snapshot after = reliability::takeSnapshot(scratch);
    const reliability::RunEnd end{status, transcript, 0, false};
    // A tool without a checker gets a complaint as its verdict, so it cannot pass unjudged.
    if (tool.check == nullptr) {
        Verdict verdict;
        verdict.add(std::string("no board checker for ") + tool.title());
        return verdict;
    }
    if (tool.checkFinished == nullptr)
        return tool.check(before, after, end, reliability::Leftovers::Forbidden);
    {
        // SLIMROLL, the one tool that leaves work to its next start. An
        // earlier run's journal or copies on the board are the recovery's
        // to finish: then only the files outside the set are judged.
        bool earlier = false;
        for (const auto& [name, bytes] : before.files)
            earlier = earlier || reliability::isSlimrollLeftover(name);
        reliability::UserSetNames names;
        names.email = emailNameOf(before);
        // A placeholder that matches none of the names in kNames, so no file is treated as the
        // mail file.
        if (names.email.empty())
            names.email = "(no EMAIL)";
        if (earlier) {
            Snapshot beforeSet = before;
            Snapshot afterSet = after;
            // The set's files are dropped from both copies, so any difference that remains lies
            // outside it: a changed USERS goes unnoticed here, a changed AREA1.1 does not. erase
            // returns the next position, which is why the loop header has no step of its own.
            for (Snapshot* s : {&beforeSet, &afterSet})
                for (auto it = s->files.begin(); it != s->files.end();)
                    it = it->first == names.users || it->first == names.index ||
                                 it->first == names.email ||
                                 reliability::isSlimrollLeftover(it->first)
                             ? s->files.erase(it)
                             : std::next(it);
            Verdict verdict;
            if (beforeSet != afterSet)
                verdict.add("files outside USERS, USERINDX, EMAIL and SLIMROLL's own changed");
            return verdict;
        }
        // Exit status 4 is the one result after which leftovers may stay for the next start; with
        // any other status they count against the run.
        return reliability::checkSlimroll(before, after, end,
                                          status == 4 ? reliability::Leftovers::UntilNextRun
                                                      : reliability::Leftovers::Forbidden,
                                          names);
    }
}

void fuzzOne(const ToolUnderTest& tool, const std::uint8_t* data, std::size_t size) {
    static const std::string kFolder = [] {
        // One scratch folder per process, named by its id as the base board's is.
        const fs::path path =
            fs::temp_directory_path() / ("morvalux-fuzz-" + std::to_string(::getpid()));
        std::error_code error;
        // Clears a folder left by an earlier process with the same id; create_directory reports
        // false for a folder that already exists, which would abort below.
        fs::remove_all(path, error);
        if (!fs::create_directory(path, error))
            std::abort();
        fs::current_path(path, error);
        // Going on after a failure here would make runOne take whatever folder is current as its
        // scratch folder and write the board into it.
        if (error)
            std::abort();
        return path.string();
    }();
    const Verdict verdict = runOne(tool, data, size);
    if (!verdict.ok()) {
        std::fprintf(stderr, "%s: the promise is broken:\n%s", tool.title(),
                     verdict.text().c_str());
        // Aborting turns a failed verdict into a crash, the signal by which a fuzzing engine
        // recognises a failing input.
        std::abort();
    }
}

} // namespace mvx::fuzz
