// The seam between the record layer and the host: every system request of the tools goes here.
//
// The interface is the project's own (file and folder handles, 64-bit sizes
// and offsets, folder entries, the facts of a path); each host has its own
// implementation of the table below (host/posix/). Each call is counted. A
// test (or, in builds with test hooks, the environment variable
// MORVALUX_FAULT) can arm a fault so that the Nth call fails with a chosen
// host error, once or from then on, or so that the process is killed right
// before it, as a crash would stop it; or a gate (MORVALUX_GATE) that holds
// the process right before the Nth call until the test releases it.
#pragma once

#include "host_errors.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace mvx::sys {

// The host's number for a failed request (errno on POSIX); 0 is success.
using HostError = int;

// An open file or folder of the host; kNoHandle when there is none.
using FileHandle = std::intptr_t;
inline constexpr FileHandle kNoHandle = -1;

// An open listing of a folder's entries.
struct FolderListing;
using FolderHandle = FolderListing*;

// File sizes and byte offsets.
using FileOffset = std::int64_t;

// Every mode but Folder opens a plain file only, and without waiting: a named pipe, a socket, a
// device or a folder under the name is closed again at once and refused (ErrorKind::NotPlainFile),
// so that no open can hang on a pipe without a writer or act on a device. Every mode that may
// write never goes through a link in the last name (refused alike); folders on the way may be
// links.
enum class OpenMode : std::uint8_t {
    ReadWrite,   // an existing file, for reading and writing
    ReadOnly,    // an existing file, for reading only; a link in the last name is followed
    CreateOrCut, // created, or cut to length 0 when it is there; reading and writing
    CreateNew,   // created; fails when any entry, a link included, has the name
    // Created when missing, with mode 0664 whatever the umask and, when made by root, the owner
    // and group of its folder; opened when there, for reading and writing where this user may,
    // else for reading only (a lock holds through either).
    LockFile,
    WriteOnly,        // an existing file, for writing only
    Folder,           // a folder, so that its entries can be flushed
    ExistingLockFile, // an existing lock file, for reading only, never made (a shared lock's)
};

// What an entry is; the refusal of an open names it.
enum class EntryKind : std::uint8_t {
    None, // no entry
    PlainFile,
    Folder,
    Link, // only when the last link is not followed
    Fifo,
    Socket,
    CharacterDevice,
    BlockDevice,
    Other,
};

struct PathFacts {
    bool exists = false;
    bool isFolder = false;
    bool isLink = false;      // the entry itself is a symbolic link (only when not followed)
    bool isPlainFile = false; // a regular file: no folder, link, device or pipe
    bool writable = false;    // some write permission is set: no DOS read-only mark
    FileOffset size = 0;
    EntryKind kind = EntryKind::None;
    // The names the file has in its file system (hard links); 0 where the host cannot tell. A
    // file of more than one name written in place changes under every name at once.
    std::uint32_t names = 0;
};

// Who may use a file, as a replacement of it must keep it. On POSIX: its owner, group, mode and
// the extended attributes this user may read (user.*, the POSIX ACLs as system.posix_acl_*, and
// trusted.* and security.* where the system shows them). On Windows: its attributes and its
// security descriptor (owner, group, DACL, and the SACL where the privilege allows).
struct AccessFacts {
    struct Attribute {
        std::string name;
        std::string value; // bytes
        bool operator==(const Attribute&) const = default;
    };
    std::uint32_t owner = 0; // POSIX user and group numbers
    std::uint32_t group = 0;
    std::uint32_t mode = 0; // POSIX permission, set-id and sticky bits (07777)
    std::string ownerName;  // the owner and group as the operator knows them, else their numbers
    std::string groupName;
    std::vector<Attribute> attributes; // POSIX extended attributes, in the order listed
    std::uint32_t fileAttributes = 0;  // Windows file attributes
    std::string securityDescriptor;    // Windows, self-relative, as bytes
};

// Whether this user may give a file it makes the owner and the group of AccessFacts.
struct OwnershipReach {
    bool owner = false;
    bool group = false;
    std::string operatorName; // this user, as the operator knows it
};

// A user as the system's access checks see it: its number and the groups it belongs to.
struct UserIdentity {
    std::uint32_t user = 0;
    std::vector<std::uint32_t> groups; // the primary group first
    std::string name;                  // as the operator knows it, else the number
};

// What a user asks of an entry, as the bits of a POSIX permission triple.
enum AccessWant : unsigned {
    WantRead = 4,
    WantWrite = 2,
    WantSearch = 1, // a folder's entries reached (or a file run)
};

// Whether the facts let the user do all that want asks, worked out from the owner, group, mode
// and POSIX access ACL alone (as the kernel's permission check does, root passing every check
// but the search of a file no one may run); what the facts cannot show (a read-only mount, an
// immutable file) is not weighed. POSIX facts only.
bool factsAllow(const AccessFacts& facts, const UserIdentity& identity, unsigned want);

struct FolderEntry {
    std::string name;
};

// A file's identity and the times a write moves: what a run compares to tell
// that a file it read was written to, or replaced, while it worked.
struct FileStamp {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    FileOffset size = 0;
    std::int64_t modifiedNs = 0; // content written
    std::int64_t changedNs = 0;  // content or entry facts changed (a rename onto it, a chmod)
    bool operator==(const FileStamp&) const = default;
};

// What would keep a rename over an existing file of a folder (its replacement
// made beside it), or a second name for it in that folder, from going through:
// found by looking, so that a replacement of several files is refused before
// it begins rather than stopped halfway.
enum class ReplaceObstacle : std::uint8_t {
    None,
    ReadOnlyFileSystem, // the folder is on a file system mounted read-only
    FolderNotWritable,  // the operator may not add or remove names in the folder
    FolderAppendOnly,   // names may be added to the folder, none removed or replaced
    FolderImmutable,    // the folder may not be changed at all, not even by root
    FileImmutable,      // the file may be neither replaced nor given another name
    FileAppendOnly,     // likewise
    MountPoint,         // a file system is mounted on the file itself
    StickyFolder,       // a sticky folder, and the file is neither the operator's nor in its folder
};

// Another process that holds a file open for writing, or holds a lock on it.
struct FileHolder {
    std::size_t file = 0;     // the file's place among those asked
    std::int64_t process = 0; // its process number; 0 when the system does not tell it
    std::string name;         // its command's name as the system lists it; empty when unknown
    bool locks = false;       // a lock on the file, rather than an open for writing
};

// The other processes that hold any of a set of files, found in one look at the whole system.
struct HolderSurvey {
    std::vector<FileHolder> holders; // the first holder found of each file held, in file order
    bool partial = false; // some processes could not be looked at (another user's, on POSIX)
};

// The kinds of call, each with the name its counts and faults are known by; the
// enumeration and the count of kinds are made from this one list.
#define MORVALUX_CALL_KINDS(KIND)                                                                  \
    KIND(Open, "open")                                                                             \
    KIND(Close, "close")                                                                           \
    KIND(Read, "read")                                                                             \
    KIND(Write, "write")                                                                           \
    KIND(FileSize, "size")                                                                         \
    KIND(PathFacts, "stat")                                                                        \
    KIND(LinkFacts, "lstat")                                                                       \
    KIND(Unlink, "unlink")                                                                         \
    KIND(Rename, "rename")                                                                         \
    KIND(Sync, "sync")                                                                             \
    KIND(OpenFolder, "opendir")                                                                    \
    KIND(ReadFolder, "readdir")                                                                    \
    KIND(CloseFolder, "closedir")                                                                  \
    KIND(Lock, "lock")                                                                             \
    KIND(MayWrite, "access")                                                                       \
    KIND(Stamp, "stamp")                                                                           \
    KIND(HandleStamp, "fstat")                                                                     \
    KIND(Link, "link")                                                                             \
    KIND(ReplaceCheck, "replace-check")                                                            \
    KIND(LockShared, "shlock")                                                                     \
    KIND(ReadAccess, "getaccess")                                                                  \
    KIND(ApplyAccess, "setaccess")                                                                 \
    KIND(OwnershipReach, "idcheck")                                                                \
    KIND(StandardStreams, "stdnull")                                                               \
    KIND(ChangeFolder, "chdir")                                                                    \
    KIND(Holders, "holders")                                                                       \
    KIND(UserIdentity, "whois")

enum class Call : std::uint8_t {
#define MORVALUX_CALL_ENUMERATOR(kind, name) kind,
    MORVALUX_CALL_KINDS(MORVALUX_CALL_ENUMERATOR)
#undef MORVALUX_CALL_ENUMERATOR
};
#define MORVALUX_CALL_ONE(kind, name) +1 // NOLINT(bugprone-macro-parentheses): a term of a sum
inline constexpr int kCallKinds = 0 MORVALUX_CALL_KINDS(MORVALUX_CALL_ONE);
#undef MORVALUX_CALL_ONE

const char* callName(Call call);

// The host's functions; a test may point entries elsewhere.
struct SystemCalls {
    HostError (*open)(const char* path, OpenMode mode, FileHandle& handle);
    HostError (*close)(FileHandle handle);
    // Transfers at a byte offset, the file's own position untouched; the
    // count moved may be short of the count asked.
    HostError (*readAt)(FileHandle handle, void* buffer, std::size_t count, FileOffset offset,
                        std::size_t& got);
    HostError (*writeAt)(FileHandle handle, const void* buffer, std::size_t count,
                         FileOffset offset, std::size_t& put);
    // The size of an open file, asked for alone: a full status makes the next
    // small write update the file's times, doubling its cost on current kernels.
    HostError (*fileSize)(FileHandle handle, FileOffset& size);
    HostError (*pathFacts)(const char* path, PathFacts& facts); // a final link followed
    HostError (*linkFacts)(const char* path, PathFacts& facts); // a final link not followed
    HostError (*unlink)(const char* path);                      // removes a link, not its target
    HostError (*rename)(const char* from, const char* to);      // replaces an existing to at once
    HostError (*sync)(FileHandle handle);
    HostError (*openFolder)(const char* path, FolderHandle& folder);
    // The next entry, "." and ".." left out; end is set after the last.
    HostError (*readFolder)(FolderHandle folder, FolderEntry& entry, bool& end);
    HostError (*closeFolder)(FolderHandle folder);
    // An exclusive advisory lock, without waiting, held until the handle is
    // closed or the process ends; Busy (kindOf) when another holds it, shared or not.
    HostError (*lock)(FileHandle handle);
    // Whether an open of the existing path for writing would be let through,
    // asked without opening it (a look that must change nothing).
    HostError (*mayWrite)(const char* path);
    // The stamp of the entry itself (a final link not followed), or of an open file.
    HostError (*stamp)(const char* path, FileStamp& stamp);
    HostError (*handleStamp)(FileHandle handle, FileStamp& stamp);
    // A second name for an existing file, in the same folder; fails when the
    // new name is taken or the file system keeps one name per file.
    HostError (*link)(const char* existing, const char* newName);
    // What would keep the file at path (which may be missing) from being
    // replaced by a rename or given a second name in its folder; obstacle is
    // None when nothing is found.
    HostError (*replaceCheck)(const char* path, ReplaceObstacle& obstacle);
    // A shared advisory lock, without waiting, on a handle opened for reading or writing: many
    // may hold it at once; Busy while an exclusive lock is held, and it makes lock() Busy.
    HostError (*lockShared)(FileHandle handle);
    // The access facts of an existing entry, a final link not followed.
    HostError (*readAccess)(const char* path, AccessFacts& facts);
    // Gives the open file the access facts (POSIX: owner and group first, then the mode, then
    // the extended attributes; those the file has and facts lack are removed).
    HostError (*applyAccess)(FileHandle handle, const AccessFacts& facts);
    // Whether this user could give a file it makes the owner and the group of facts.
    HostError (*ownershipReach)(const AccessFacts& facts, OwnershipReach& reach);
    // Opens the null device on each standard stream that the process started without, so that
    // no file the program opens later takes its place; bit n of closed set for stream n.
    HostError (*openStandardStreams)(unsigned& closed);
    // Makes the folder the process's current one, against which every
    // relative path is then found.
    HostError (*changeFolder)(const char* path);
    // The processes other than this one that hold any of the files at paths open for writing,
    // or hold a lock on one (files matched by identity, not by name; a missing path is held by
    // none). Windows answers none found: a file held there fails the open with a sharing
    // violation, which then speaks for it.
    HostError (*holders)(const std::vector<std::string>& paths, HolderSurvey& survey);
    // The user of the name, or of the number written in decimal, with every group it belongs
    // to; null: the user this process runs as (its effective ids). NotFound for a user the
    // system does not know; Windows answers Unsupported, as it keeps no such numbers.
    HostError (*userIdentity)(const char* name, UserIdentity& identity);
};

SystemCalls& table();
void restoreRealTable();
// The host's own functions, for stand-ins that pass a call on.
const SystemCalls& realTable();

// The few kinds of failure that portable code tells apart.
enum class ErrorKind : std::uint8_t {
    NotFound,     // no entry of that name
    Exists,       // an entry has the name already
    Busy,         // a lock that another holds
    NotPlainFile, // a link, folder, pipe, socket or device where an open wants a plain file
    Unsupported,  // a request the file system does not carry out at all (owners on FAT)
    NotPermitted, // refused to everyone but the privileged, whatever the permissions (POSIX EPERM)
    Other,
};
ErrorKind kindOf(HostError error);

// Whether a DOS code says the process ran out of its own resources, whatever the file: too
// many open files (4) or not enough memory (8).
bool isExhaustion(std::uint16_t code);
// Whether a failed request of this process was of that kind since the last forgetExhaustion: a
// run that then fails ended for want of resources, not for its board.
bool exhaustionMet();
void forgetExhaustion();
void noteExhaustion();

// The DOS error number a failed host request stands for (one mapping per host,
// host_errors.h).
inline std::uint16_t dosCodeOf(HostError error) {
    const std::uint16_t code = dosCodeFromHostError(static_cast<unsigned long>(error));
    if (isExhaustion(code))
        noteExhaustion();
    return code;
}

// A host error by its POSIX name ("EIO", "ENOSPC"), as fault plans give it; 0 when unknown.
HostError errorFromName(const char* name);

enum class FaultMode : std::uint8_t {
    None,
    FailOnce,   // the armed call fails, later ones run normally
    FailOnward, // the armed call and every later one fail
    Crash,      // the process is killed (as by SIGKILL) just before the armed call
};

struct FaultPlan {
    FaultMode mode = FaultMode::None;
    std::uint64_t atCall = 0; // 1-based index among the counted calls
    HostError error = 0;      // given to failing calls
};

void armFault(const FaultPlan& plan);
void disarmFault();

// A gate: right before the Nth call (of one kind, or of any kind), what the screen has pending is
// delivered and the process waits until the test releases it, so that a test acts (a break, a
// stop, a second run) while the program stands at a point of its own choosing, however fast the
// machine is. It holds once at each call it names; calls are counted as for faults.
struct GatePlan {
    std::vector<std::uint64_t> atCalls; // 1-based, ascending; empty: no gate
    bool ofKind = false;                // counted among the calls of kind only
    Call kind = Call::Open;
    std::string path; // what the host waits on (waitAtGate)
};
void armGate(const GatePlan& plan);
void disarmGate();
// Called right before a gate holds, so that what the program wrote before it is seen while it
// is held (the console's device delivers what it keeps back for its next flush); nullptr: none.
void setBeforeGate(void (*deliver)());
// The host's wait, not counted. POSIX: opens the FIFO at path for reading and reads to its end,
// so that the test's open for writing returns once the process is held, and its close releases
// it. Windows: connects to the named pipe path and reads until the test closes its end. Returns
// at once when there is nothing at path to wait on.
void waitAtGate(const char* path);

// Number of calls made through the seam since the last reset.
std::uint64_t callCount();
std::uint64_t callCount(Call call);
void resetCallCounts();

// Reads MORVALUX_FAULT ("N:ERROR:once", "N:ERROR:onward" or "N:crash", ERROR
// as a name such as EIO), MORVALUX_GATE ("N:PATH" before the Nth call, or
// "N:KIND:PATH" before the Nth call of a kind named as callName names it, such
// as "write"; "N,M:..." holds before each) and MORVALUX_CALL_COUNT (a file that receives the number
// of calls at exit), and counts the calls afresh from here. Does nothing unless built with test
// hooks.
void installFaultsFromEnvironment();

// The counted calls themselves.
HostError open(const char* path, OpenMode mode, FileHandle& handle);
HostError close(FileHandle handle);
HostError readAt(FileHandle handle, void* buffer, std::size_t count, FileOffset offset,
                 std::size_t& got);
HostError writeAt(FileHandle handle, const void* buffer, std::size_t count, FileOffset offset,
                  std::size_t& put);
HostError fileSize(FileHandle handle, FileOffset& size);
HostError pathFacts(const char* path, PathFacts& facts);
HostError linkFacts(const char* path, PathFacts& facts);
HostError unlink(const char* path);
HostError rename(const char* from, const char* to);
HostError sync(FileHandle handle);
HostError openFolder(const char* path, FolderHandle& folder);
HostError readFolder(FolderHandle folder, FolderEntry& entry, bool& end);
HostError closeFolder(FolderHandle folder);
HostError lock(FileHandle handle);
HostError mayWrite(const char* path);
HostError stamp(const char* path, FileStamp& stamp);
HostError handleStamp(FileHandle handle, FileStamp& stamp);
HostError link(const char* existing, const char* newName);
HostError replaceCheck(const char* path, ReplaceObstacle& obstacle);
HostError lockShared(FileHandle handle);
HostError readAccess(const char* path, AccessFacts& facts);
HostError applyAccess(FileHandle handle, const AccessFacts& facts);
HostError ownershipReach(const AccessFacts& facts, OwnershipReach& reach);
// Called first thing in a program, before any file or pipe is opened.
HostError openStandardStreams();

// Whether standard input (0), output (1) or error (2) was closed when openStandardStreams ran:
// it is the null device now, so what the program writes there is lost.
bool standardStreamClosedAtStart(int stream);
HostError changeFolder(const char* path);
HostError holders(const std::vector<std::string>& paths, HolderSurvey& survey);
HostError userIdentity(const char* name, UserIdentity& identity);

// Ends the process at once, as a power cut would: nothing is flushed or closed.
[[noreturn]] void killThisProcess();

// What the program was started with, in UTF-8 as every name and text inside the programs is.
// Not counted: no fault plan aims at them, and the plan itself is read through them. POSIX hands
// them over as bytes already; Windows gives a narrow main its ANSI code page, in which any letter
// of a folder's name that the code page lacks (Cyrillic, CJK, and accents beyond the page's) is
// "?", so there they come from the UTF-16 the process was started with.
//
// The arguments as main was given them (argc of them, argv[0] the program), split as the C runtime
// splits the command line: argv itself on POSIX, and where the UTF-16 form cannot be had.
// Windows keeps the UTF-8 copy for the rest of the process.
char** programArguments(int argc, char** argv);
// The value of an environment variable; empty when it is not set, which every setting the
// programs read takes as an empty value.
std::string environmentValue(const char* name);

} // namespace mvx::sys
