// The Windows table of the seam: only plain files on a disk are opened, shared and exclusive
// locks, a replacement's attributes and security, and standard handles missing at start.
#include "system_calls.h"

#include <gtest/gtest.h>

#include <string>

#include <windows.h>

namespace mvx {
namespace {

// A scratch folder under the temporary folder, with its files removed at the end.
class WindowsCalls : public ::testing::Test {
protected:
    WindowsCalls() {
        char base[MAX_PATH];
        const DWORD length = GetTempPathA(MAX_PATH, base);
        EXPECT_GT(length, 0u);
        folder_ = std::string(base, length) + "morvalux-calls-" +
                  std::to_string(GetCurrentProcessId()) + "-" + std::to_string(GetTickCount64());
        EXPECT_TRUE(CreateDirectoryA(folder_.c_str(), nullptr));
    }
    ~WindowsCalls() override {
        for (const char* name : {"FILE", "NEW", "LOCK", "OLD", "LINK"}) {
            SetFileAttributesA(at(name).c_str(), FILE_ATTRIBUTE_NORMAL);
            DeleteFileA(at(name).c_str());
        }
        RemoveDirectoryA(at("DIR").c_str());
        RemoveDirectoryA(folder_.c_str());
    }

    std::string at(const char* name) const { return folder_ + "\\" + name; }

    void makeFile(const char* name) const {
        const HANDLE file = CreateFileA(at(name).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                        FILE_ATTRIBUTE_NORMAL, nullptr);
        ASSERT_NE(file, INVALID_HANDLE_VALUE);
        DWORD written = 0;
        EXPECT_TRUE(WriteFile(file, "data", 4, &written, nullptr));
        CloseHandle(file);
    }

    static sys::HostError opened(const std::string& path, sys::OpenMode mode) {
        sys::FileHandle handle = sys::kNoHandle;
        const sys::HostError error = sys::open(path.c_str(), mode, handle);
        if (error == 0)
            sys::close(handle);
        return error;
    }

    std::string folder_;
};

// A device, a pipe or a folder reached by a file's name is refused at once, whatever the mode.
TEST_F(WindowsCalls, OnlyPlainFilesOnADiskAreOpened) {
    ASSERT_TRUE(CreateDirectoryA(at("DIR").c_str(), nullptr));
    const std::string pipeName =
        "\\\\.\\pipe\\morvalux-calls-" + std::to_string(GetCurrentProcessId());
    using Mode = sys::OpenMode;
    for (const std::string& path : {std::string("NUL"), pipeName}) {
        for (const Mode mode : {Mode::ReadWrite, Mode::ReadOnly, Mode::WriteOnly, Mode::LockFile,
                                Mode::ExistingLockFile, Mode::CreateOrCut}) {
            SCOPED_TRACE(path + " mode " + std::to_string(static_cast<int>(mode)));
            // A pipe's instance is taken by the one open that reaches it.
            const HANDLE pipe =
                CreateNamedPipeA(pipeName.c_str(), PIPE_ACCESS_DUPLEX, PIPE_TYPE_BYTE,
                                 PIPE_UNLIMITED_INSTANCES, 512, 512, 0, nullptr);
            ASSERT_NE(pipe, INVALID_HANDLE_VALUE);
            const sys::HostError error = opened(path, mode);
            CloseHandle(pipe);
            EXPECT_EQ(sys::kindOf(error), sys::ErrorKind::NotPlainFile) << error;
            EXPECT_EQ(sys::dosCodeOf(error), 5);
        }
    }
    EXPECT_NE(opened(at("DIR"), Mode::ReadWrite), 0);
    EXPECT_NE(opened(at("DIR"), Mode::ReadOnly), 0);
    makeFile("FILE");
    for (const Mode mode : {Mode::ReadWrite, Mode::ReadOnly, Mode::WriteOnly, Mode::LockFile,
                            Mode::ExistingLockFile, Mode::CreateOrCut}) {
        SCOPED_TRACE(static_cast<int>(mode));
        EXPECT_EQ(opened(at("FILE"), mode), 0);
    }
    WIN32_FILE_ATTRIBUTE_DATA data{};
    ASSERT_TRUE(GetFileAttributesExA(at("FILE").c_str(), GetFileExInfoStandard, &data));
    EXPECT_EQ(data.nFileSizeLow, 0u) << "CreateOrCut cuts a plain file";
}

// A link in the last name is never opened for writing, where links can be made.
TEST_F(WindowsCalls, NoWritingOpenGoesThroughALink) {
    makeFile("FILE");
    // Wine answers success and makes nothing; the Unix links it meets it follows unseen.
    if (CreateSymbolicLinkA(at("LINK").c_str(), at("FILE").c_str(),
                            SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE) == 0 ||
        GetFileAttributesA(at("LINK").c_str()) == INVALID_FILE_ATTRIBUTES)
        GTEST_SKIP() << "no symbolic links here";
    using Mode = sys::OpenMode;
    for (const Mode mode :
         {Mode::ReadWrite, Mode::WriteOnly, Mode::LockFile, Mode::CreateOrCut, Mode::CreateNew}) {
        SCOPED_TRACE(static_cast<int>(mode));
        EXPECT_NE(opened(at("LINK"), mode), 0);
    }
    EXPECT_EQ(opened(at("LINK"), Mode::ReadOnly), 0) << "reading follows a link";
    WIN32_FILE_ATTRIBUTE_DATA data{};
    ASSERT_TRUE(GetFileAttributesExA(at("FILE").c_str(), GetFileExInfoStandard, &data));
    EXPECT_EQ(data.nFileSizeLow, 4u) << "written through the link";
}

TEST_F(WindowsCalls, SharesGoTogetherAndExcludeTheExclusiveLock) {
    sys::FileHandle run = sys::kNoHandle;
    sys::FileHandle preview = sys::kNoHandle;
    sys::FileHandle secondPreview = sys::kNoHandle;
    ASSERT_EQ(sys::open(at("LOCK").c_str(), sys::OpenMode::LockFile, run), 0);
    ASSERT_EQ(sys::open(at("LOCK").c_str(), sys::OpenMode::ExistingLockFile, preview), 0);
    ASSERT_EQ(sys::open(at("LOCK").c_str(), sys::OpenMode::ExistingLockFile, secondPreview), 0);
    EXPECT_EQ(sys::lockShared(preview), 0);
    EXPECT_EQ(sys::lockShared(secondPreview), 0);
    EXPECT_EQ(sys::kindOf(sys::lock(run)), sys::ErrorKind::Busy);
    EXPECT_EQ(sys::close(preview), 0);
    EXPECT_EQ(sys::close(secondPreview), 0);
    EXPECT_EQ(sys::lock(run), 0);
    ASSERT_EQ(sys::open(at("LOCK").c_str(), sys::OpenMode::ExistingLockFile, preview), 0);
    EXPECT_EQ(sys::kindOf(sys::lockShared(preview)), sys::ErrorKind::Busy);
    EXPECT_EQ(sys::close(preview), 0);
    EXPECT_EQ(sys::close(run), 0);
    EXPECT_EQ(sys::kindOf(sys::open(at("NONE").c_str(), sys::OpenMode::ExistingLockFile, run)),
              sys::ErrorKind::NotFound);
}

// The new file gets the old one's hidden, system and archive marks, never the read-only one
// (it is still being written), and its security descriptor.
TEST_F(WindowsCalls, ANewFileGetsTheAttributesAndSecurityOfTheOld) {
    makeFile("OLD");
    ASSERT_TRUE(SetFileAttributesA(at("OLD").c_str(), FILE_ATTRIBUTE_HIDDEN |
                                                          FILE_ATTRIBUTE_SYSTEM |
                                                          FILE_ATTRIBUTE_READONLY));
    sys::AccessFacts facts;
    ASSERT_EQ(sys::readAccess(at("OLD").c_str(), facts), 0);
    sys::FileHandle handle = sys::kNoHandle;
    ASSERT_EQ(sys::open(at("NEW").c_str(), sys::OpenMode::CreateNew, handle), 0);
    EXPECT_EQ(sys::applyAccess(handle, facts), 0);
    std::size_t put = 0;
    EXPECT_EQ(sys::writeAt(handle, "x", 1, 0, put), 0) << "the new file can be written still";
    EXPECT_EQ(sys::close(handle), 0);
    const DWORD attributes = GetFileAttributesA(at("NEW").c_str());
    EXPECT_NE(attributes & FILE_ATTRIBUTE_HIDDEN, 0u);
    EXPECT_NE(attributes & FILE_ATTRIBUTE_SYSTEM, 0u);
    EXPECT_EQ(attributes & FILE_ATTRIBUTE_READONLY, 0u);
    sys::AccessFacts given;
    ASSERT_EQ(sys::readAccess(at("NEW").c_str(), given), 0);
    EXPECT_EQ(given.securityDescriptor.empty(), facts.securityDescriptor.empty());
    EXPECT_EQ(given.ownerName, facts.ownerName);
    EXPECT_EQ(given.groupName, facts.groupName);
    sys::OwnershipReach reach;
    ASSERT_EQ(sys::ownershipReach(facts, reach), 0);
    EXPECT_TRUE(reach.owner) << "this user's own file";
    EXPECT_TRUE(reach.group);
    EXPECT_FALSE(reach.operatorName.empty());
}

// Standard input missing at start becomes the null device, and is remembered as closed.
TEST(WindowsStandardStreams, AMissingHandleBecomesTheNullDevice) {
    const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    ASSERT_TRUE(SetStdHandle(STD_INPUT_HANDLE, nullptr));
    EXPECT_EQ(sys::openStandardStreams(), 0);
    const HANDLE null = GetStdHandle(STD_INPUT_HANDLE);
    EXPECT_NE(null, nullptr);
    EXPECT_NE(null, INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetFileType(null), static_cast<DWORD>(FILE_TYPE_CHAR));
    EXPECT_TRUE(sys::standardStreamClosedAtStart(0));
    CloseHandle(null);
    SetStdHandle(STD_INPUT_HANDLE, input);
}

} // namespace
} // namespace mvx
