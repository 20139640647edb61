// Every shipped program as Explorer and Windows see it: its version resource (the product, and
// the file and product version that --version prints), its manifest's long-path awareness, and
// the console subsystem it starts in.
#include "program_run.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include <windows.h>

#ifndef MORVALUX_VERSION
#error "MORVALUX_VERSION comes from the project's version in CMake"
#endif

namespace {

std::vector<std::string> shippedPrograms() {
    // The macro holds the names separated by white space; each becomes a full path with .exe
    // added.
    std::istringstream names(MORVALUX_SHIPPED_PROGRAMS);
    std::vector<std::string> programs;
    for (std::string name; names >> name;)
        programs.push_back(std::string(MORVALUX_BIN_DIR) + "/" + name + ".exe");
    return programs;
}

// Each char is widened by itself, which is right for ASCII only, so the program paths passed here
// must be ASCII too.
std::wstring widened(const std::string& ascii) {
    return std::wstring(ascii.begin(), ascii.end());
}

// A value of the version resource's string table, in US English and UTF-16.
std::string versionString(const std::vector<char>& info, const char* name) {
    // The key joins the language 0409 and the code page 04B0, which is 1200 in decimal. A table
    // stored under another pair is not found.
    const std::wstring path = L"\\StringFileInfo\\040904B0\\" + widened(name);
    void* value = nullptr;
    UINT length = 0;
    if (VerQueryValueW(info.data(), path.c_str(), &value, &length) == 0 || length == 0)
        return {};
    // The length counts characters with the closing null, hence the 1 taken off. A missing value
    // returned empty above, which fails the caller's comparison.
    const std::wstring text(static_cast<const wchar_t*>(value), length - 1);
    return std::string(text.begin(), text.end());
}

// What the program prints for --version, through the shell as an operator types it.
std::string versionLine(const std::string& program) {
    std::string path = program;
    // cmd reads a forward slash as the start of a switch, so the path must use backslashes.
    for (char& c : path)
        c = c == '/' ? '\\' : c;
    const std::string out = mvx::test::runProgram(".", {"cmd", "/c", path, "--version"}).out;
    // The line keeps its newline so that the caller can check how it ends. Output without a
    // newline comes back whole and fails that check.
    const std::size_t end = out.find('\n');
    return end == std::string::npos ? out : out.substr(0, end + 1);
}

TEST(ProgramResources, EachProgramCarriesItsVersionAsVersionPrintsIt) {
    const std::vector<std::string> programs = shippedPrograms();
    // With an empty list the loop would check nothing and the test would pass.
    ASSERT_FALSE(programs.empty());
    for (const std::string& program : programs) {
        SCOPED_TRACE(program);
        const std::wstring file = widened(program);
        DWORD ignored = 0;
        const DWORD size = GetFileVersionInfoSizeW(file.c_str(), &ignored);
        ASSERT_GT(size, 0u) << "no version resource";
        std::vector<char> info(size);
        ASSERT_TRUE(GetFileVersionInfoW(file.c_str(), 0, size, info.data()));
        EXPECT_EQ(versionString(info, "ProductName"), "Morvalux maintenance tools");
        EXPECT_EQ(versionString(info, "FileVersion"), MORVALUX_VERSION);
        EXPECT_EQ(versionString(info, "ProductVersion"), MORVALUX_VERSION);
        EXPECT_FALSE(versionString(info, "FileDescription").empty());
        const std::string line = versionLine(program);
        // Both line ends are accepted, since a text-mode stream on Windows writes \r\n for \n.
        EXPECT_TRUE(line.ends_with(std::string(" ") + MORVALUX_VERSION + "\n") ||
                    line.ends_with(std::string(" ") + MORVALUX_VERSION + "\r\n"))
            << line;
        // The fixed block holds the version as numbers, separate from the strings checked above,
        // so the two could disagree.
        VS_FIXEDFILEINFO* fixed = nullptr;
        UINT length = 0;
        ASSERT_TRUE(VerQueryValueW(info.data(), L"\\", reinterpret_cast<void**>(&fixed), &length));
        // The high word is the major number and the low word the minor: 0x00010002 gives "1.2",
        // which a version 1.2.3 starts with. The remaining numbers are not compared.
        const std::string numbers = std::to_string(HIWORD(fixed->dwFileVersionMS)) + "." +
                                    std::to_string(LOWORD(fixed->dwFileVersionMS));
        EXPECT_TRUE(std::string(MORVALUX_VERSION).starts_with(numbers)) << numbers;
    }
}

TEST(ProgramResources, EachProgramIsLongPathAwareAndAConsoleProgram) {
    for (const std::string& program : shippedPrograms()) {
        SCOPED_TRACE(program);
        // Loaded as data, the program's code does not run and its imports are not resolved; only
        // its resources are reachable.
        const HMODULE image =
            LoadLibraryExW(widened(program).c_str(), nullptr,
                           LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
        ASSERT_NE(image, nullptr);
        // Type 24 is RT_MANIFEST, and id 1 is the manifest Windows uses when it creates a process
        // from the file.
        const HRSRC found = FindResourceW(image, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24));
        ASSERT_NE(found, nullptr) << "no manifest";
        const auto* bytes = static_cast<const char*>(LockResource(LoadResource(image, found)));
        // The resource is not null-terminated, so its size is passed along. The copy outlives
        // FreeLibrary, which unmaps the bytes.
        const std::string manifest(bytes, SizeofResource(image, found));
        EXPECT_NE(manifest.find("<longPathAware xmlns=\"http://schemas.microsoft.com/SMI/2016/"
                                "WindowsSettings\">true</longPathAware>"),
                  std::string::npos)
            << manifest;
        FreeLibrary(image);

        // The subsystem, from the file's own PE header.
        std::FILE* file = std::fopen(program.c_str(), "rb");
        ASSERT_NE(file, nullptr);
        // The DOS header at the start of the file gives, in e_lfanew, the offset of the NT headers
        // that hold the subsystem.
        IMAGE_DOS_HEADER dos{};
        IMAGE_NT_HEADERS64 nt{};
        const bool read = std::fread(&dos, sizeof dos, 1, file) == 1 &&
                          std::fseek(file, dos.e_lfanew, SEEK_SET) == 0 &&
                          std::fread(&nt, sizeof nt, 1, file) == 1;
        // The file is closed before the assertion, which would otherwise return with it still
        // open.
        std::fclose(file);
        ASSERT_TRUE(read);
        EXPECT_EQ(nt.OptionalHeader.Subsystem, IMAGE_SUBSYSTEM_WINDOWS_CUI);
    }
}

} // namespace
