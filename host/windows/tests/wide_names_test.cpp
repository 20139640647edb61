// Host names and text in UTF-16 for the Win32 calls: long paths given in full with the prefix that
// lifts Windows' limit of 260 characters, the seam's calls reaching files past that limit, and text
// converted as text.
#include "system_calls.h"
#include "wide_names.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <windows.h>

namespace mvx::sys {
namespace {

// Five folder names of 60 characters: a path of more than 300 characters below any folder.
const std::string kPart(60, 'd');
std::string deepTail(char separator) {
    std::string tail;
    for (int i = 0; i < 5; ++i)
        tail += separator + kPart;
    return tail;
}

std::wstring wide(const std::string& ascii) {
    return std::wstring(ascii.begin(), ascii.end());
}

std::wstring currentFolder() {
    std::vector<wchar_t> buffer(GetCurrentDirectoryW(0, nullptr));
    const DWORD length = GetCurrentDirectoryW(static_cast<DWORD>(buffer.size()), buffer.data());
    return std::wstring(buffer.data(), length);
}

TEST(WideNames, ShortNamesAndDevicesAreLeftAsTheyAre) {
    EXPECT_EQ(wideName("USERS"), L"USERS");
    EXPECT_EQ(wideName("C:/BBS/DATA/AREADIR.1"), L"C:/BBS/DATA/AREADIR.1");
    EXPECT_EQ(wideName("..\\BOARD\\users."), L"..\\BOARD\\users.");
    EXPECT_EQ(wideName("\\\\.\\COM1"), L"\\\\.\\COM1");
    EXPECT_EQ(wideName("\xC3\x9C"
                       "ber"),
              L"\u00DCber"); // UTF-8
    EXPECT_EQ(wideName("\x9A"
                       "ber"),
              L"\u00DCber"); // code page 437
}

TEST(WideNames, LongPathsAreGivenInFullWithThePrefix) {
    const std::string tail = deepTail('/');
    const std::wstring backslashed = wide(deepTail('\\'));
    struct Case {
        const char* what;
        std::string name;
        std::wstring expected;
    };
    const std::vector<Case> cases = {
        {"on a drive, slashes and .. normalised", "C:/BBS" + tail + "/DATA/../USERS",
         L"\\\\?\\C:\\BBS" + backslashed + L"\\USERS"},
        {"on a network share", "\\\\server\\board" + tail + "\\USERS",
         L"\\\\?\\UNC\\server\\board" + backslashed + L"\\USERS"},
        {"relative, below the current folder", kPart + tail + "/USERS",
         L"\\\\?\\" + currentFolder() + L"\\" + wide(kPart) + backslashed + L"\\USERS"},
        {"already in that form", "\\\\?\\C:\\BBS" + deepTail('\\'),
         L"\\\\?\\C:\\BBS" + backslashed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(wideName(c.name.c_str()), c.expected);
    }
}

// Text is UTF-8 and nothing else: never a path to prefix, never code page 437 where a byte is not
// UTF-8 (the console would show the wrong character rather than a replacement).
TEST(WideNames, TextIsConvertedAsTextNotAsAName) {
    const std::string longText(300, 'x');
    struct Case {
        const char* what;
        std::string utf8;
        std::wstring expected;
    };
    const std::vector<Case> cases = {
        {"nothing", "", L""},
        {"ASCII with a line end", "Working on user: 12\r\n", L"Working on user: 12\r\n"},
        {"two, three and four bytes", "\u00E9\u2554\U0001F600", L"\u00E9\u2554\U0001F600"},
        {"a byte that is no UTF-8",
         "\x9A"
         "ber",
         L"\uFFFD"
         L"ber"},
        {"longer than a path may be", longText, wide(longText)},
        {"a NUL inside", std::string("a\0b", 3), std::wstring(L"a\0b", 3)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(utf16Text(c.utf8), c.expected);
    }
}

// A folder under the temporary folder, removed with what it holds.
class DeepFolder {
public:
    DeepFolder() {
        wchar_t base[MAX_PATH];
        const DWORD length = GetTempPathW(MAX_PATH, base);
        std::wstring path = L"\\\\?\\" + std::wstring(base, length) + L"morvalux-long-" +
                            std::to_wstring(GetCurrentProcessId());
        for (int i = 0; i <= 5; ++i) {
            EXPECT_TRUE(CreateDirectoryW(path.c_str(), nullptr)) << GetLastError();
            made_.push_back(path);
            path += L"\\" + wide(kPart);
        }
    }
    ~DeepFolder() {
        for (auto folder = made_.rbegin(); folder != made_.rend(); ++folder)
            RemoveDirectoryW(folder->c_str());
    }
    DeepFolder(const DeepFolder&) = delete;
    DeepFolder& operator=(const DeepFolder&) = delete;

    // The deepest folder as the tools name it: UTF-8, forward slashes, no prefix.
    std::string path() const {
        const std::wstring& deepest = made_.back();
        std::string name(deepest.begin() + 4, deepest.end());
        for (char& c : name)
            c = c == '\\' ? '/' : c;
        return name;
    }

private:
    std::vector<std::wstring> made_;
};

TEST(WideNames, TheSeamReachesFilesPastTheLimit) {
    const DeepFolder deep;
    const std::string users = deep.path() + "/USERS";
    const std::string packed = deep.path() + "/USERS.TMP";
    ASSERT_GT(users.size(), 300u);
    FileHandle handle = kNoHandle;
    ASSERT_EQ(open(users.c_str(), OpenMode::CreateNew, handle), 0);
    std::size_t put = 0;
    EXPECT_EQ(writeAt(handle, "record", 6, 0, put), 0);
    EXPECT_EQ(close(handle), 0);
    PathFacts facts;
    EXPECT_EQ(pathFacts(users.c_str(), facts), 0);
    EXPECT_EQ(facts.size, 6);
    FolderHandle listing = nullptr;
    ASSERT_EQ(openFolder(deep.path().c_str(), listing), 0);
    FolderEntry entry;
    bool end = false;
    EXPECT_EQ(readFolder(listing, entry, end), 0);
    EXPECT_FALSE(end);
    EXPECT_EQ(entry.name, "USERS");
    EXPECT_EQ(closeFolder(listing), 0);
    EXPECT_EQ(rename(users.c_str(), packed.c_str()), 0);
    ASSERT_EQ(open(packed.c_str(), OpenMode::ReadOnly, handle), 0);
    char bytes[6] = {};
    std::size_t got = 0;
    EXPECT_EQ(readAt(handle, bytes, sizeof bytes, 0, got), 0);
    EXPECT_EQ(std::string(bytes, got), "record");
    EXPECT_EQ(close(handle), 0);
    EXPECT_EQ(unlink(packed.c_str()), 0);
}

} // namespace
} // namespace mvx::sys
