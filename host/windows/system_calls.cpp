// The seam's table on Windows: files as Win32 handles, listings as FindFirstFileW searches.
#include "system_calls.h"
#include "native_transfers.h"
#include "wide_names.h"

#include <windows.h>

#include <aclapi.h>
#include <sddl.h>

#include <cstdlib>
#include <cstring>
#include <limits>

namespace mvx::sys {
namespace {

HANDLE native(FileHandle handle) {
    return reinterpret_cast<HANDLE>(handle);
}

// The error of the call that just failed; never 0, so that a failure is never taken for success.
HostError lastError() {
    const DWORD error = GetLastError();
    return error == ERROR_SUCCESS ? static_cast<HostError>(ERROR_GEN_FAILURE)
                                  : static_cast<HostError>(error);
}

// Every file is shared for reading, writing and deleting, as POSIX files are: a file another
// handle holds can still be renamed over or erased (the replace of a packed file, the erase of a
// temporary), and the board lock, not the sharing mode, keeps the tools apart. Handles are never
// inherited (no security attributes given), and the Win32 calls know no text mode.
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

HANDLE createFile(const std::wstring& path, DWORD access, DWORD disposition, DWORD flags) {
    return CreateFileW(path.c_str(), access, kShareAll, nullptr, disposition, flags, nullptr);
}

bool isFolderHandle(HANDLE handle) {
    BY_HANDLE_FILE_INFORMATION info{};
    return GetFileInformationByHandle(handle, &info) != 0 &&
           (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// The refusal of what is not a plain file (a reparse point where none is followed, a folder, a
// device, a pipe): Windows' own answer for a reparse point it cannot open.
constexpr DWORD kNotPlainFile = ERROR_CANT_ACCESS_FILE;

// Keeps an opened handle when it is a plain file on a disk; closes it and refuses otherwise. A
// reparse point shows here only when it was opened as itself (not followed).
HANDLE keptIfPlain(HANDLE opened) {
    if (opened == INVALID_HANDLE_VALUE)
        return opened;
    BY_HANDLE_FILE_INFORMATION info{};
    constexpr DWORD kNotFile = FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY;
    if (GetFileType(opened) == FILE_TYPE_DISK && GetFileInformationByHandle(opened, &info) != 0 &&
        (info.dwFileAttributes & kNotFile) == 0)
        return opened;
    CloseHandle(opened);
    SetLastError(kNotPlainFile);
    return INVALID_HANDLE_VALUE;
}

// A file cut to length 0 once it is known to be a plain file.
HANDLE cut(HANDLE opened) {
    LARGE_INTEGER start{};
    if (opened == INVALID_HANDLE_VALUE ||
        (SetFilePointerEx(opened, start, nullptr, FILE_BEGIN) != 0 && SetEndOfFile(opened) != 0))
        return opened;
    const DWORD error = GetLastError();
    CloseHandle(opened);
    SetLastError(error);
    return INVALID_HANDLE_VALUE;
}

HostError openFile(const char* path, OpenMode mode, FileHandle& handle) {
    const std::wstring name = wideName(path);
    constexpr DWORD kReadWrite = GENERIC_READ | GENERIC_WRITE;
    // The modes that may write open a reparse point (a link) in the last name as itself, and so
    // refuse it, instead of following it.
    constexpr DWORD kNoLink = FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT;
    HANDLE opened = INVALID_HANDLE_VALUE;
    switch (mode) {
    case OpenMode::ReadWrite:
        opened = keptIfPlain(createFile(name, kReadWrite, OPEN_EXISTING, kNoLink));
        break;
    case OpenMode::ReadOnly:
        opened = keptIfPlain(createFile(name, GENERIC_READ, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL));
        break;
    case OpenMode::CreateOrCut:
        opened = cut(keptIfPlain(createFile(name, kReadWrite, OPEN_ALWAYS, kNoLink)));
        break;
    case OpenMode::CreateNew:
        opened = keptIfPlain(createFile(name, kReadWrite, CREATE_NEW, kNoLink));
        break;
    case OpenMode::LockFile:
        opened = createFile(name, kReadWrite, OPEN_ALWAYS, kNoLink);
        if (opened == INVALID_HANDLE_VALUE && GetLastError() == ERROR_ACCESS_DENIED) {
            // A lock file marked read-only still locks when opened for reading; it must not be
            // passed over.
            opened = createFile(name, GENERIC_READ, OPEN_EXISTING, kNoLink);
            if (opened == INVALID_HANDLE_VALUE && GetLastError() == ERROR_FILE_NOT_FOUND)
                SetLastError(ERROR_ACCESS_DENIED);
        }
        opened = keptIfPlain(opened);
        break;
    case OpenMode::WriteOnly:
        opened = keptIfPlain(createFile(name, GENERIC_WRITE, OPEN_EXISTING, kNoLink));
        break;
    case OpenMode::Folder:
        // Only the backup-semantics flag opens a folder; a file of the name is refused as
        // POSIX refuses it, so that a folder flush never flushes a file by mistake.
        opened = createFile(name, GENERIC_READ, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS);
        if (opened != INVALID_HANDLE_VALUE && !isFolderHandle(opened)) {
            CloseHandle(opened);
            SetLastError(ERROR_DIRECTORY);
            opened = INVALID_HANDLE_VALUE;
        }
        break;
    case OpenMode::ExistingLockFile:
        opened = keptIfPlain(createFile(name, GENERIC_READ, OPEN_EXISTING, kNoLink));
        break;
    }
    if (opened == INVALID_HANDLE_VALUE)
        return lastError();
    handle = reinterpret_cast<FileHandle>(opened);
    return 0;
}

HostError closeFile(FileHandle handle) {
    return CloseHandle(native(handle)) != 0 ? 0 : lastError();
}

OVERLAPPED at(FileOffset offset) {
    OVERLAPPED where{};
    const auto position = static_cast<std::uint64_t>(offset);
    where.Offset = static_cast<DWORD>(position & 0xFFFFFFFFu);
    where.OffsetHigh = static_cast<DWORD>(position >> 32);
    return where;
}

constexpr NTSTATUS kPending = 0x00000103;   // STATUS_PENDING
constexpr NTSTATUS kEndOfFile = 0xC0000011; // STATUS_END_OF_FILE

// The Win32 error of a failed native call, as ReadFile and WriteFile would set it; never 0.
HostError errorOfStatus(NTSTATUS status) {
    const ULONG error = RtlNtStatusToDosError(status);
    return error == ERROR_SUCCESS ? static_cast<HostError>(ERROR_GEN_FAILURE)
                                  : static_cast<HostError>(error);
}

// One transfer at an offset, as one native request. ReadFile and WriteFile given an OVERLAPPED
// pass it on as the request's completion value, which wine posts to its server after every
// transfer, a round trip of its own (four fifths of a record's time there); the native call
// without one is the same request, synchronous on these handles, without the round trip.
template <typename Transfer>
HostError transferAt(FileHandle handle, FileOffset offset, std::size_t& moved, Transfer transfer) {
    IO_STATUS_BLOCK io{};
    LARGE_INTEGER where{};
    where.QuadPart = offset;
    NTSTATUS status = transfer(native(handle), &io, &where);
    if (status == kPending) {
        // Never on a handle opened for synchronous transfers, as all of these are.
        WaitForSingleObject(native(handle), INFINITE);
        status = io.Status;
    }
    moved = 0;
    if (status == kEndOfFile)
        return 0; // a read at or past the end is an empty read, as pread gives it
    if (status < 0)
        return errorOfStatus(status);
    moved = static_cast<std::size_t>(io.Information);
    return 0;
}

// One Win32 transfer moves at most a DWORD's worth; the seam allows short counts, so a larger
// request is cut rather than split.
DWORD transferCount(std::size_t count) {
    constexpr std::size_t kMost = std::numeric_limits<DWORD>::max() / 2;
    return static_cast<DWORD>(count < kMost ? count : kMost);
}

HostError readFileAt(FileHandle handle, void* buffer, std::size_t count, FileOffset offset,
                     std::size_t& got) {
    if (offset < 0)
        return ERROR_NEGATIVE_SEEK;
    return transferAt(handle, offset, got,
                      [&](HANDLE file, IO_STATUS_BLOCK* io, LARGE_INTEGER* at) {
                          return NtReadFile(file, nullptr, nullptr, nullptr, io, buffer,
                                            transferCount(count), at, nullptr);
                      });
}

HostError writeFileAt(FileHandle handle, const void* buffer, std::size_t count, FileOffset offset,
                      std::size_t& put) {
    if (offset < 0)
        return ERROR_NEGATIVE_SEEK;
    return transferAt(
        handle, offset, put, [&](HANDLE file, IO_STATUS_BLOCK* io, LARGE_INTEGER* at) {
            return NtWriteFile(file, nullptr, nullptr, nullptr, io, const_cast<void*>(buffer),
                               transferCount(count), at, nullptr);
        });
}

HostError sizeOfFile(FileHandle handle, FileOffset& size) {
    LARGE_INTEGER length{};
    if (GetFileSizeEx(native(handle), &length) == 0)
        return lastError();
    size = static_cast<FileOffset>(length.QuadPart);
    return 0;
}

void describe(DWORD attributes, std::uint64_t bytes, PathFacts& facts) {
    facts.exists = true;
    facts.isFolder = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    facts.isLink = (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
    facts.isPlainFile =
        !facts.isFolder && !facts.isLink && (attributes & FILE_ATTRIBUTE_DEVICE) == 0;
    facts.writable = (attributes & FILE_ATTRIBUTE_READONLY) == 0;
    facts.size = facts.isFolder ? 0 : static_cast<FileOffset>(bytes);
    facts.kind = facts.isLink                                ? EntryKind::Link
                 : facts.isFolder                            ? EntryKind::Folder
                 : (attributes & FILE_ATTRIBUTE_DEVICE) != 0 ? EntryKind::CharacterDevice
                                                             : EntryKind::PlainFile;
}

std::uint64_t joined(DWORD high, DWORD low) {
    return (static_cast<std::uint64_t>(high) << 32) | low;
}

// The names of a plain file, asked through a handle that reaches its attributes alone (no
// sharing mode stands in its way); 0 when the file system will not tell.
std::uint32_t namesOf(const std::wstring& path) {
    const HANDLE entry = createFile(path, FILE_READ_ATTRIBUTES, OPEN_EXISTING,
                                    FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT);
    if (entry == INVALID_HANDLE_VALUE)
        return 0;
    BY_HANDLE_FILE_INFORMATION info{};
    const BOOL known = GetFileInformationByHandle(entry, &info);
    CloseHandle(entry);
    return known != 0 ? static_cast<std::uint32_t>(info.nNumberOfLinks) : 0;
}

HostError factsOfEntry(const char* path, PathFacts& facts) {
    const std::wstring wide = wideName(path);
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (GetFileAttributesExW(wide.c_str(), GetFileExInfoStandard, &data) == 0)
        return lastError();
    describe(data.dwFileAttributes, joined(data.nFileSizeHigh, data.nFileSizeLow), facts);
    if (facts.isPlainFile)
        facts.names = namesOf(wide);
    return 0;
}

HostError factsFollowingLinks(const char* path, PathFacts& facts) {
    if (const HostError error = factsOfEntry(path, facts))
        return error;
    if (!facts.isLink)
        return 0;
    // A link: the facts are its target's, read through a handle that followed it.
    const HANDLE target = createFile(wideName(path), 0, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS);
    if (target == INVALID_HANDLE_VALUE) {
        const HostError error = lastError();
        facts = PathFacts{};
        return error;
    }
    BY_HANDLE_FILE_INFORMATION info{};
    const BOOL known = GetFileInformationByHandle(target, &info);
    const HostError error = known != 0 ? 0 : lastError();
    CloseHandle(target);
    facts = PathFacts{};
    if (error != 0)
        return error;
    describe(info.dwFileAttributes & ~static_cast<DWORD>(FILE_ATTRIBUTE_REPARSE_POINT),
             joined(info.nFileSizeHigh, info.nFileSizeLow), facts);
    facts.names = facts.isPlainFile ? static_cast<std::uint32_t>(info.nNumberOfLinks) : 0;
    return 0;
}

HostError unlinkEntry(const char* path) {
    return DeleteFileW(wideName(path).c_str()) != 0 ? 0 : lastError();
}

HostError renameEntry(const char* from, const char* to) {
    // The replace reaches the disk before the call returns, as the commit of a packed file needs.
    constexpr DWORD kFlags = MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH;
    return MoveFileExW(wideName(from).c_str(), wideName(to).c_str(), kFlags) != 0 ? 0 : lastError();
}

HostError syncFile(FileHandle handle) {
    if (FlushFileBuffers(native(handle)) != 0)
        return 0;
    const HostError error = lastError();
    // Windows keeps a folder's entries itself and offers no flush of them through a handle opened
    // for reading: MoveFileExW's write-through is what makes a rename durable there. A folder's
    // flush is therefore a success that does nothing.
    if (isFolderHandle(native(handle)))
        return 0;
    return error;
}

} // namespace

struct FolderListing {
    HANDLE search = INVALID_HANDLE_VALUE;
    WIN32_FIND_DATAW found{};
    bool pending = false; // found holds an entry not yet handed out
};

namespace {

HostError openListing(const char* path, FolderHandle& folder) {
    std::wstring pattern = wideName(*path == '\0' ? "." : path);
    if (pattern.back() != L'\\' && pattern.back() != L'/' && pattern.back() != L':')
        pattern += L'\\';
    pattern += L'*';
    auto* listing = new FolderListing;
    listing->search = FindFirstFileW(pattern.c_str(), &listing->found);
    if (listing->search == INVALID_HANDLE_VALUE) {
        const HostError error = lastError();
        delete listing;
        // A folder with no entry at all (a drive's root may be one) is an empty listing.
        if (error != ERROR_FILE_NOT_FOUND)
            return error;
        listing = new FolderListing;
    } else {
        listing->pending = true;
    }
    folder = listing;
    return 0;
}

HostError readListing(FolderHandle folder, FolderEntry& entry, bool& end) {
    while (true) {
        if (!folder->pending) {
            if (folder->search == INVALID_HANDLE_VALUE ||
                FindNextFileW(folder->search, &folder->found) == 0) {
                const DWORD error =
                    folder->search == INVALID_HANDLE_VALUE ? ERROR_NO_MORE_FILES : GetLastError();
                end = error == ERROR_NO_MORE_FILES;
                return end ? 0 : lastError();
            }
        }
        folder->pending = false;
        const wchar_t* name = folder->found.cFileName;
        if (std::wcscmp(name, L".") != 0 && std::wcscmp(name, L"..") != 0) {
            entry.name = utf8Name(name);
            return 0;
        }
    }
}

HostError closeListing(FolderHandle folder) {
    const BOOL closed = folder->search == INVALID_HANDLE_VALUE ? TRUE : FindClose(folder->search);
    const HostError error = closed != 0 ? 0 : lastError();
    delete folder;
    return error;
}

HostError lockFile(FileHandle handle) {
    // Windows' locks are mandatory over the bytes they cover, so the lock takes one byte far past
    // any board file's end: the locked file stays readable and writable through other handles of
    // the holder (the lock may be the guarded data file's own), while a second lock on it fails.
    OVERLAPPED where = at(std::numeric_limits<FileOffset>::max() - 1);
    constexpr DWORD kFlags = LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY;
    return LockFileEx(native(handle), kFlags, 0, 1, 0, &where) != 0 ? 0 : lastError();
}

// Windows has no such question without an open; the read-only mark is what
// an open for writing meets there.
HostError mayWriteTo(const char* path) {
    const DWORD attributes = GetFileAttributesW(wideName(path).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return lastError();
    return (attributes & FILE_ATTRIBUTE_READONLY) != 0 ? ERROR_ACCESS_DENIED : 0;
}

std::int64_t fileTimeNs(const LARGE_INTEGER& time) {
    return time.QuadPart * 100; // Windows counts in 100-nanosecond steps
}

HostError stampOfHandle(FileHandle handle, FileStamp& stamp) {
    BY_HANDLE_FILE_INFORMATION info{};
    FILE_BASIC_INFO times{};
    if (GetFileInformationByHandle(native(handle), &info) == 0 ||
        GetFileInformationByHandleEx(native(handle), FileBasicInfo, &times, sizeof times) == 0)
        return lastError();
    stamp.device = info.dwVolumeSerialNumber;
    stamp.inode = joined(info.nFileIndexHigh, info.nFileIndexLow);
    stamp.size = static_cast<FileOffset>(joined(info.nFileSizeHigh, info.nFileSizeLow));
    stamp.modifiedNs = fileTimeNs(times.LastWriteTime);
    stamp.changedNs = fileTimeNs(times.ChangeTime);
    return 0;
}

HostError stampOfEntry(const char* path, FileStamp& stamp) {
    // The entry itself: a reparse point is not followed, and no access to the data is asked.
    const HANDLE entry = createFile(wideName(path), FILE_READ_ATTRIBUTES, OPEN_EXISTING,
                                    FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT);
    if (entry == INVALID_HANDLE_VALUE)
        return lastError();
    const HostError error = stampOfHandle(reinterpret_cast<FileHandle>(entry), stamp);
    CloseHandle(entry);
    return error;
}

HostError linkEntry(const char* existing, const char* newName) {
    return CreateHardLinkW(wideName(newName).c_str(), wideName(existing).c_str(), nullptr) != 0
               ? 0
               : lastError();
}

HostError lockFileShared(FileHandle handle) {
    // The exclusive lock's byte, shared: shares go together, and neither kind gets past the other.
    OVERLAPPED where = at(std::numeric_limits<FileOffset>::max() - 1);
    return LockFileEx(native(handle), LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &where) != 0
               ? 0
               : lastError();
}

// Windows refuses a move over a file marked read-only; a folder's own marks do not stop it.
HostError findReplaceObstacle(const char* path, ReplaceObstacle& obstacle) {
    const DWORD attributes = GetFileAttributesW(wideName(path).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD error = GetLastError();
        return error == ERROR_FILE_NOT_FOUND ? 0 : lastError();
    }
    if ((attributes & FILE_ATTRIBUTE_READONLY) != 0)
        obstacle = ReplaceObstacle::FileImmutable;
    return 0;
}

// Enables a privilege of this process's token where it holds it (restoring files under any
// owner, reading and writing audit entries); whether it is enabled now.
bool enablePrivilege(const wchar_t* privilege) {
    HANDLE token = nullptr;
    if (OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &token) == 0)
        return false;
    TOKEN_PRIVILEGES wanted{};
    wanted.PrivilegeCount = 1;
    wanted.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
    const bool enabled =
        LookupPrivilegeValueW(nullptr, privilege, &wanted.Privileges[0].Luid) != 0 &&
        AdjustTokenPrivileges(token, FALSE, &wanted, 0, nullptr, nullptr) != 0 &&
        GetLastError() == ERROR_SUCCESS; // ERROR_NOT_ALL_ASSIGNED: not held
    CloseHandle(token);
    return enabled;
}

// "name" of an account, or its SID's text where it has no name here.
std::string accountName(PSID sid) {
    wchar_t name[256];
    wchar_t domain[256];
    DWORD nameLength = 256;
    DWORD domainLength = 256;
    SID_NAME_USE use{};
    if (sid != nullptr &&
        LookupAccountSidW(nullptr, sid, name, &nameLength, domain, &domainLength, &use) != 0)
        return utf8Name(name);
    wchar_t* text = nullptr;
    if (sid == nullptr || ConvertSidToStringSidW(sid, &text) == 0)
        return "?";
    const std::string shown = utf8Name(text);
    LocalFree(text);
    return shown;
}

PSID ownerOf(const std::string& descriptor, bool group) {
    if (descriptor.empty())
        return nullptr;
    auto* sd = reinterpret_cast<PSECURITY_DESCRIPTOR>(const_cast<char*>(descriptor.data()));
    PSID sid = nullptr;
    BOOL defaulted = FALSE;
    const BOOL found = group ? GetSecurityDescriptorGroup(sd, &sid, &defaulted)
                             : GetSecurityDescriptorOwner(sd, &sid, &defaulted);
    return found != 0 ? sid : nullptr;
}

constexpr SECURITY_INFORMATION kKeptSecurity =
    OWNER_SECURITY_INFORMATION | GROUP_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION;

// Windows keeps no user and group numbers to weigh a file's access by: it cannot tell.
HostError identityOfUser(const char*, UserIdentity&) {
    return ERROR_NOT_SUPPORTED;
}

HostError readAccessOf(const char* path, AccessFacts& facts) {
    const std::wstring name = wideName(path);
    facts.fileAttributes = GetFileAttributesW(name.c_str());
    if (facts.fileAttributes == INVALID_FILE_ATTRIBUTES)
        return lastError();
    const SECURITY_INFORMATION wanted =
        kKeptSecurity | (enablePrivilege(L"SeSecurityPrivilege") ? SACL_SECURITY_INFORMATION : 0);
    DWORD needed = 0;
    GetFileSecurityW(name.c_str(), wanted, nullptr, 0, &needed);
    // A volume that keeps no security (FAT) has none to read or to keep.
    if (needed == 0)
        return GetLastError() == ERROR_NOT_SUPPORTED ? 0 : lastError();
    facts.securityDescriptor.resize(needed);
    auto* sd = reinterpret_cast<PSECURITY_DESCRIPTOR>(facts.securityDescriptor.data());
    if (GetFileSecurityW(name.c_str(), wanted, sd, needed, &needed) == 0)
        return lastError();
    facts.ownerName = accountName(ownerOf(facts.securityDescriptor, false));
    facts.groupName = accountName(ownerOf(facts.securityDescriptor, true));
    return 0;
}

// The security descriptor, written whole as it was read, through the file's own path; then the
// attributes, never the read-only mark (the tool still writes the file). In that order, since
// wine keeps both in the Unix mode, and a descriptor that lets no one write would mark the file
// read-only there.
HostError applyAccessTo(FileHandle handle, const AccessFacts& facts) {
    if (!facts.securityDescriptor.empty()) {
        std::wstring path(32768, L'\0');
        const DWORD length = GetFinalPathNameByHandleW(native(handle), path.data(),
                                                       static_cast<DWORD>(path.size()), 0);
        if (length == 0 || length >= path.size())
            return lastError();
        auto* sd = reinterpret_cast<PSECURITY_DESCRIPTOR>(
            const_cast<char*>(facts.securityDescriptor.data()));
        BOOL audited = FALSE;
        PACL sacl = nullptr;
        BOOL defaulted = FALSE;
        const bool withSacl = GetSecurityDescriptorSacl(sd, &audited, &sacl, &defaulted) != 0 &&
                              audited != 0 && enablePrivilege(L"SeSecurityPrivilege");
        enablePrivilege(L"SeRestorePrivilege"); // another owner than this user, where it may
        const SECURITY_INFORMATION given =
            kKeptSecurity | (withSacl ? SACL_SECURITY_INFORMATION : 0);
        if (SetFileSecurityW(path.c_str(), given, sd) == 0)
            return lastError();
    }
    constexpr DWORD kKeptAttributes = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                                      FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;
    FILE_BASIC_INFO basic{};
    if (GetFileInformationByHandleEx(native(handle), FileBasicInfo, &basic, sizeof basic) == 0)
        return lastError();
    basic.FileAttributes = facts.fileAttributes & kKeptAttributes;
    if (basic.FileAttributes == 0)
        basic.FileAttributes = FILE_ATTRIBUTE_NORMAL;
    return SetFileInformationByHandle(native(handle), FileBasicInfo, &basic, sizeof basic) != 0
               ? 0
               : lastError();
}

bool sameSid(PSID first, PSID second) {
    return first != nullptr && second != nullptr && EqualSid(first, second) != 0;
}

// A file made by this process gets its token's owner; another owner takes the privilege of
// restoring files. Windows lets the maker give its file any group.
HostError reachOfOwnership(const AccessFacts& facts, OwnershipReach& reach) {
    HANDLE token = nullptr;
    if (OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token) == 0)
        return lastError();
    alignas(8) char user[256];
    alignas(8) char owner[256];
    DWORD got = 0;
    const bool known = GetTokenInformation(token, TokenUser, user, sizeof user, &got) != 0 &&
                       GetTokenInformation(token, TokenOwner, owner, sizeof owner, &got) != 0;
    const HostError error = known ? 0 : lastError();
    CloseHandle(token);
    if (error != 0)
        return error;
    const PSID self = reinterpret_cast<TOKEN_USER*>(user)->User.Sid;
    const PSID defaultOwner = reinterpret_cast<TOKEN_OWNER*>(owner)->Owner;
    const PSID fileOwner = ownerOf(facts.securityDescriptor, false);
    reach.owner = fileOwner == nullptr || sameSid(fileOwner, self) ||
                  sameSid(fileOwner, defaultOwner) || enablePrivilege(L"SeRestorePrivilege");
    reach.group = true;
    reach.operatorName = accountName(self);
    return 0;
}

HostError nullOnClosedStreams(unsigned& closed) {
    constexpr DWORD kStreams[] = {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE};
    HostError firstError = 0;
    for (unsigned stream = 0; stream < 3; ++stream) {
        const HANDLE present = GetStdHandle(kStreams[stream]);
        if (present != nullptr && present != INVALID_HANDLE_VALUE)
            continue;
        closed |= 1u << stream;
        const HANDLE null = CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, kShareAll, nullptr,
                                        OPEN_EXISTING, 0, nullptr);
        if ((null == INVALID_HANDLE_VALUE || SetStdHandle(kStreams[stream], null) == 0) &&
            firstError == 0)
            firstError = lastError();
    }
    return firstError;
}

HostError changeCurrentFolder(const char* path) {
    return SetCurrentDirectoryW(wideName(path).c_str()) != 0 ? 0 : lastError();
}

// Nothing is looked for on Windows: a program that holds a board file there (a DOS box) opens it
// without sharing it, so the tool's own open fails with a sharing violation, which names it.
HostError surveyHolders(const std::vector<std::string>& /*paths*/, HolderSurvey& survey) {
    survey = HolderSurvey{};
    return 0;
}

constexpr SystemCalls kWindowsTable{
    openFile,
    closeFile,
    readFileAt,
    writeFileAt,
    sizeOfFile,
    factsFollowingLinks,
    factsOfEntry,
    unlinkEntry,
    renameEntry,
    syncFile,
    openListing,
    readListing,
    closeListing,
    lockFile,
    mayWriteTo,
    stampOfEntry,
    stampOfHandle,
    linkEntry,
    findReplaceObstacle,
    lockFileShared,
    readAccessOf,
    applyAccessTo,
    reachOfOwnership,
    nullOnClosedStreams,
    changeCurrentFolder,
    surveyHolders,
    identityOfUser,
};

} // namespace

const SystemCalls& realTable() {
    return kWindowsTable;
}

ErrorKind kindOf(HostError error) {
    switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
        return ErrorKind::NotFound;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
        return ErrorKind::Exists;
    case ERROR_LOCK_VIOLATION:
        return ErrorKind::Busy;
    case ERROR_CANT_ACCESS_FILE:
        return ErrorKind::NotPlainFile;
    case ERROR_NOT_SUPPORTED:
    case ERROR_INVALID_FUNCTION:
        return ErrorKind::Unsupported;
    default:
        return ErrorKind::Other;
    }
}

// Fault plans name errors as POSIX does, so that one plan means the same on either host: each
// name stands for the Win32 error a Windows call gives in that situation.
HostError errorFromName(const char* name) {
    struct Named {
        const char* name;
        DWORD value;
    };
    static constexpr Named kNames[] = {
        {"EIO", ERROR_IO_DEVICE},
        {"ENOSPC", ERROR_DISK_FULL},
        {"EACCES", ERROR_ACCESS_DENIED},
        {"EROFS", ERROR_WRITE_PROTECT},
        {"EDQUOT", 1295}, // ERROR_DISK_QUOTA_EXCEEDED, newer than mingw's headers
        {"ENOENT", ERROR_FILE_NOT_FOUND},
        {"EMFILE", ERROR_TOO_MANY_OPEN_FILES},
        {"EPERM", ERROR_ACCESS_DENIED},
        {"EXDEV", ERROR_NOT_SAME_DEVICE},
        {"EBADF", ERROR_INVALID_HANDLE},
        {"EINTR", ERROR_OPERATION_ABORTED},
        {"ENOTDIR", ERROR_DIRECTORY},
        {"EEXIST", ERROR_ALREADY_EXISTS},
        {"ELOOP", ERROR_CANT_RESOLVE_FILENAME},
        {"EWOULDBLOCK", ERROR_LOCK_VIOLATION},
        {"ENOLCK", ERROR_SHARING_BUFFER_EXCEEDED},
        {"ENXIO", ERROR_CANT_ACCESS_FILE},
        {"ENOTSUP", ERROR_NOT_SUPPORTED},
        {"ENOSYS", ERROR_INVALID_FUNCTION},
        {"EOPNOTSUPP", ERROR_NOT_SUPPORTED},
    };
    for (const Named& entry : kNames)
        if (std::strcmp(entry.name, name) == 0)
            return static_cast<HostError>(entry.value);
    return 0;
}

void waitAtGate(const char* path) {
    HANDLE pipe = INVALID_HANDLE_VALUE;
    while ((pipe = CreateFileA(path, GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr)) ==
           INVALID_HANDLE_VALUE) {
        // Another client is being served: the test's next instance of the pipe takes this one.
        if (GetLastError() != ERROR_PIPE_BUSY || WaitNamedPipeA(path, NMPWAIT_WAIT_FOREVER) == 0)
            return;
    }
    char byte = 0;
    DWORD got = 0;
    while (ReadFile(pipe, &byte, 1, &got, nullptr) != 0) {
    }
    CloseHandle(pipe);
}

void killThisProcess() {
    // The exit status a POSIX parent sees for SIGKILL, so that a crash reads alike on both hosts.
    TerminateProcess(GetCurrentProcess(), 137);
    std::abort(); // never reached: the process ends in the call above
}

} // namespace mvx::sys
