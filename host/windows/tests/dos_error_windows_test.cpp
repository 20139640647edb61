// Win32 errors onto DOS codes: the numbers DOS shares with Windows, and the codes that real
// failed calls in a scratch folder come back with.
#include "host_errors.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include <windows.h>

#include "dos_error.h"

namespace mvx {
namespace {

TEST(DosCodeFromHostError, DosOwnNumbersPassThrough) {
    // 1 to 18 are DOS's own errors under the same numbers; 14 DOS never used.
    for (unsigned long error = 1; error <= 18; ++error) {
        SCOPED_TRACE(error);
        const unsigned long expected = error == ERROR_OUTOFMEMORY ? dos::kNotEnoughMemory : error;
        EXPECT_EQ(dosCodeFromHostError(error), expected);
    }
}

// Linux has no such situation: a file another program holds open is DOS's
// sharing violation, whose text says so.
TEST(DosCodeFromHostError, AFileInUseIsASharingViolation) {
    for (unsigned long error : {ERROR_SHARING_VIOLATION, ERROR_LOCK_VIOLATION}) {
        SCOPED_TRACE(error);
        EXPECT_EQ(dosCodeFromHostError(error), 32u);
    }
    EXPECT_NE(std::string(dos::describeCode(dos::kSharingViolation)).find("another program"),
              std::string::npos);
}

TEST(DosCodeFromHostError, DeviceErrorsAreTheCriticalErrorCodes) {
    struct Case {
        unsigned long error;
        std::uint16_t code;
    };
    const std::vector<Case> cases = {
        {ERROR_WRITE_PROTECT, dos::kWriteProtected},
        {ERROR_BAD_UNIT, dos::kUnitNotRecognised},
        {ERROR_NOT_READY, dos::kDriveNotReady},
        {ERROR_BAD_COMMAND, 153},
        {ERROR_CRC, 154},
        {ERROR_BAD_LENGTH, 155},
        {ERROR_SEEK, dos::kSeekError},
        {ERROR_NOT_DOS_DISK, 157},
        {ERROR_SECTOR_NOT_FOUND, 158},
        {ERROR_OUT_OF_PAPER, 159},
        {ERROR_WRITE_FAULT, dos::kWriteFault},
        {ERROR_READ_FAULT, dos::kReadFault},
        {ERROR_GEN_FAILURE, dos::kGeneralFailure},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error);
        EXPECT_EQ(dosCodeFromHostError(c.error), c.code);
    }
}

// Each row is a Windows error and the code the Linux host gives for the
// same situation (its errno in the comment).
TEST(DosCodeFromHostError, OtherErrorsAsTheLinuxHostReportsThem) {
    struct Case {
        unsigned long error;
        std::uint16_t code;
    };
    const std::vector<Case> cases = {
        {ERROR_USER_MAPPED_FILE, dos::kAccessDenied},      // ETXTBSY
        {ERROR_FILE_EXISTS, dos::kAccessDenied},           // EEXIST
        {ERROR_ALREADY_EXISTS, dos::kAccessDenied},        // EEXIST
        {ERROR_DIR_NOT_EMPTY, dos::kAccessDenied},         // ENOTEMPTY
        {ERROR_HANDLE_DISK_FULL, dos::kShortWrite},        // ENOSPC
        {ERROR_DISK_FULL, dos::kShortWrite},               // ENOSPC
        {1295, dos::kShortWrite},                          // ERROR_DISK_QUOTA_EXCEEDED: EDQUOT
        {ERROR_FILE_TOO_LARGE, dos::kShortWrite},          // EFBIG
        {ERROR_INVALID_NAME, dos::kPathNotFound},          // no errno: Linux takes any name
        {ERROR_BAD_PATHNAME, dos::kPathNotFound},          // ENOENT on the way
        {ERROR_FILENAME_EXCED_RANGE, dos::kPathNotFound},  // ENAMETOOLONG
        {ERROR_DIRECTORY, dos::kPathNotFound},             // ENOTDIR
        {ERROR_CANT_RESOLVE_FILENAME, dos::kPathNotFound}, // ELOOP
        {ERROR_BAD_NETPATH, dos::kPathNotFound},           // ENOENT on the way
        {ERROR_BAD_NET_NAME, dos::kPathNotFound},          // ENOENT on the way
        {ERROR_NEGATIVE_SEEK, dos::kSeekError},            // EINVAL from lseek
        {ERROR_SEEK_ON_DEVICE, dos::kSeekError},           // ESPIPE
        {ERROR_HANDLE_EOF, dos::kShortRead},               // a read of 0 bytes
        {ERROR_NO_MEDIA_IN_DRIVE, dos::kDriveNotReady},    // ENOMEDIUM
        {ERROR_DEVICE_NOT_CONNECTED, dos::kDriveNotReady}, // ENOMEDIUM
        {ERROR_DEV_NOT_EXIST, dos::kUnitNotRecognised},    // ENODEV
        {ERROR_NOT_SUPPORTED, dos::kInvalidFunction},      // EOPNOTSUPP
        {ERROR_IO_DEVICE, dos::kGeneralFailure},           // EIO
        {ERROR_INVALID_PARAMETER, dos::kGeneralFailure},   // EINVAL elsewhere
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error);
        EXPECT_EQ(dosCodeFromHostError(c.error), c.code);
    }
}

TEST(DosCodeFromHostError, NoFailureReadsAsSuccess) {
    // Success itself included: a call that failed but left 0 behind.
    for (unsigned long error = 0; error < 20000; ++error)
        ASSERT_NE(dosCodeFromHostError(error), 0) << error;
    for (unsigned long error : {0x80070005UL, 0xC0000022UL, 0xFFFFFFFFUL}) {
        SCOPED_TRACE(error);
        EXPECT_EQ(dosCodeFromHostError(error), dos::kGeneralFailure);
    }
}

// A folder of its own under the temporary folder, removed with what it holds.
class ScratchFolder {
public:
    ScratchFolder() {
        wchar_t base[MAX_PATH];
        const DWORD length = GetTempPathW(MAX_PATH, base);
        EXPECT_GT(length, 0u);
        path_ = std::wstring(base, length) + L"morvalux-errors-" +
                std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(GetTickCount64());
        EXPECT_TRUE(CreateDirectoryW(path_.c_str(), nullptr));
    }
    ~ScratchFolder() { removeAll(path_); }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    std::wstring at(const std::wstring& name) const { return path_ + L"\\" + name; }

    // A file with a few bytes in it.
    void makeFile(const std::wstring& name) const {
        const HANDLE file = CreateFileW(at(name).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                        FILE_ATTRIBUTE_NORMAL, nullptr);
        ASSERT_NE(file, INVALID_HANDLE_VALUE);
        DWORD written = 0;
        EXPECT_TRUE(WriteFile(file, "data", 4, &written, nullptr));
        CloseHandle(file);
    }
    void makeFolder(const std::wstring& name) const {
        EXPECT_TRUE(CreateDirectoryW(at(name).c_str(), nullptr));
    }

private:
    static void removeAll(const std::wstring& folder) {
        WIN32_FIND_DATAW entry;
        const HANDLE search = FindFirstFileW((folder + L"\\*").c_str(), &entry);
        if (search != INVALID_HANDLE_VALUE) {
            do {
                const std::wstring name = entry.cFileName;
                if (name == L"." || name == L"..")
                    continue;
                const std::wstring inside = folder + L"\\" + name;
                if ((entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
                    removeAll(inside);
                } else {
                    DeleteFileW(inside.c_str());
                }
            } while (FindNextFileW(search, &entry));
            FindClose(search);
        }
        RemoveDirectoryW(folder.c_str());
    }

    std::wstring path_;
};

// Opens for reading and writing, as the record layer opens a board's files.
HANDLE openReadWrite(const std::wstring& path, DWORD sharing, DWORD disposition) {
    return CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, sharing, nullptr, disposition,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
}

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// One failing call in a situation the tools meet; true when the call
// succeeded after all. Handles a call opens are closed again.
using Attempt = std::function<bool(const ScratchFolder&)>;

bool opened(HANDLE file) {
    if (file == INVALID_HANDLE_VALUE)
        return false;
    CloseHandle(file);
    return true;
}

// While held open without sharing, a second open or a removal is refused.
bool whileHeld(const ScratchFolder& scratch, const std::function<bool()>& attempt) {
    const HANDLE held = openReadWrite(scratch.at(L"USERS"), 0, OPEN_EXISTING);
    EXPECT_NE(held, INVALID_HANDLE_VALUE);
    const bool succeeded = attempt();
    const DWORD error = GetLastError();
    CloseHandle(held);
    SetLastError(error);
    return succeeded;
}

// The codes the Linux host gives for the same situations, but for a file in use, which Linux
// does not refuse.
TEST(DosCodeFromHostError, RealFailuresGiveTheCodesOfTheirSituations) {
    struct Case {
        const char* situation;
        Attempt attempt;
        std::uint16_t code;
    };
    const std::vector<Case> cases = {
        {"a missing file",
         [](const ScratchFolder& s) {
             return opened(openReadWrite(s.at(L"USERS.BAK"), kShareAll, OPEN_EXISTING));
         },
         dos::kFileNotFound},
        {"a file in a missing folder",
         [](const ScratchFolder& s) {
             return opened(openReadWrite(s.at(L"DATA\\AREADIR.1"), kShareAll, OPEN_EXISTING));
         },
         dos::kPathNotFound},
        {"a file where a folder should be",
         [](const ScratchFolder& s) {
             return opened(openReadWrite(s.at(L"USERS\\AREADIR.1"), kShareAll, OPEN_EXISTING));
         },
         dos::kPathNotFound},
        {"a name no DOS name can spell",
         [](const ScratchFolder& s) {
             return opened(openReadWrite(s.at(L"AREA<1>.1"), kShareAll, OPEN_ALWAYS));
         },
         dos::kPathNotFound},
        {"a folder opened as a file",
         [](const ScratchFolder& s) {
             return opened(openReadWrite(s.at(L"DATA2"), kShareAll, OPEN_EXISTING));
         },
         dos::kAccessDenied},
        {"a new file over an existing one",
         [](const ScratchFolder& s) {
             return opened(openReadWrite(s.at(L"USERS"), kShareAll, CREATE_NEW));
         },
         dos::kAccessDenied},
        {"a rename onto an existing name",
         [](const ScratchFolder& s) {
             return MoveFileExW(s.at(L"USERINDX").c_str(), s.at(L"USERS").c_str(), 0) != 0;
         },
         dos::kAccessDenied},
        {"a folder that still holds a file removed",
         [](const ScratchFolder& s) { return RemoveDirectoryW(s.at(L"FULL").c_str()) != 0; },
         dos::kAccessDenied},
        {"a file another program holds opened",
         [](const ScratchFolder& s) {
             return whileHeld(s, [&s] {
                 return opened(openReadWrite(s.at(L"USERS"), kShareAll, OPEN_EXISTING));
             });
         },
         dos::kSharingViolation},
        {"a file another program holds erased",
         [](const ScratchFolder& s) {
             return whileHeld(s, [&s] { return DeleteFileW(s.at(L"USERS").c_str()) != 0; });
         },
         dos::kSharingViolation},
        {"a read through no handle",
         [](const ScratchFolder&) {
             char byte = 0;
             DWORD got = 0;
             return ReadFile(INVALID_HANDLE_VALUE, &byte, 1, &got, nullptr) != 0;
         },
         dos::kInvalidHandle},
        {"a move before the start of a file",
         [](const ScratchFolder& s) {
             const HANDLE file = openReadWrite(s.at(L"USERS"), kShareAll, OPEN_EXISTING);
             LARGE_INTEGER to;
             to.QuadPart = -1;
             const bool moved = SetFilePointerEx(file, to, nullptr, FILE_BEGIN) != 0;
             const DWORD error = GetLastError();
             CloseHandle(file);
             SetLastError(error);
             return moved;
         },
         dos::kSeekError},
        {"a positioned read past the end",
         [](const ScratchFolder& s) {
             const HANDLE file = openReadWrite(s.at(L"USERS"), kShareAll, OPEN_EXISTING);
             OVERLAPPED at{};
             at.Offset = 100;
             char bytes[4];
             DWORD got = 0;
             const bool read = ReadFile(file, bytes, sizeof bytes, &got, &at) != 0;
             const DWORD error = GetLastError();
             CloseHandle(file);
             SetLastError(error);
             return read;
         },
         dos::kShortRead},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.situation);
        ScratchFolder scratch;
        scratch.makeFile(L"USERS");
        scratch.makeFile(L"USERINDX");
        scratch.makeFolder(L"DATA2");
        scratch.makeFolder(L"FULL");
        scratch.makeFile(L"FULL\\AREA1.1");
        SetLastError(ERROR_SUCCESS);
        ASSERT_FALSE(c.attempt(scratch));
        const DWORD error = GetLastError();
        EXPECT_EQ(dosCodeFromHostError(error), c.code) << "Win32 error " << error;
    }
}

} // namespace
} // namespace mvx
