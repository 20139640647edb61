// Scratch folders for tests.
#include "temp_folder.h"

#include "folder_names.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <stdexcept>
#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace mvx::test {

namespace fs = std::filesystem;

namespace {

// Names are UTF-8 on every host, as the tools take them: Windows would read a narrow path in
// its ANSI code page.
fs::path hostPath(const std::string& name) {
    return fs::path(std::u8string(name.begin(), name.end()));
}

std::string utf8Name(const fs::path& path) {
    const std::u8string name = path.u8string();
    return std::string(name.begin(), name.end());
}

} // namespace

// TMPDIR (POSIX) or the user's temporary folder (Windows), as the host names it.
TempFolder::TempFolder() {
    // The error_code overloads keep a failed step from throwing here. If the current directory
    // cannot be read, previousDirectory_ stays empty, and the destructor then skips the move back.
    std::error_code error;
    previousDirectory_ = fs::current_path(error).string();
    const fs::path base = fs::temp_directory_path(error);
    std::random_device seed;
    std::mt19937 draw(seed());
    // create_directory returns false for a name that is already taken, so a collision just draws
    // the next number. The first folder really created sets path_ and ends the loop.
    for (int attempt = 0; attempt < 100 && path_.empty(); ++attempt) {
        const fs::path candidate = base / ("morvalux-test-" + std::to_string(draw()));
        if (fs::create_directory(candidate, error))
            path_ = candidate.generic_string();
    }
    if (path_.empty())
        throw std::runtime_error("no scratch folder could be made");
    fs::current_path(path_, error);
    forgetFolderNames(); // the lookups' folders are the scratch folder's now
    if (error)
        throw std::runtime_error("cannot move into the scratch folder");
}

TempFolder::~TempFolder() {
    std::error_code error;
    // The process has to leave the folder before it is removed, because Windows refuses to delete
    // a current directory.
    if (!previousDirectory_.empty())
        fs::current_path(previousDirectory_, error);
    forgetFolderNames();
    // A test may have called makeReadOnly on the folder itself; on POSIX its entries can only be
    // removed once the owner may write to it again.
    fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, error);
    fs::remove_all(path_, error);
}

void TempFolder::write(const std::string& name, const Bytes& bytes) const {
    std::ofstream out(hostPath(pathOf(name)), std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

void TempFolder::writeHere(const std::string& name, const std::string& text) {
    std::ofstream out(hostPath(name), std::ios::binary | std::ios::trunc);
    out << text;
}

// In one read: a byte-wise read makes the large files of some tests slow.
Bytes TempFolder::read(const std::string& name) const {
    std::ifstream in(hostPath(pathOf(name)), std::ios::binary | std::ios::ate);
    if (!in)
        return {};
    Bytes bytes(static_cast<std::size_t>(in.tellg()));
    in.seekg(0);
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    bytes.resize(static_cast<std::size_t>(in.gcount()));
    return bytes;
}

bool TempFolder::exists(const std::string& name) const {
    std::error_code error;
    return fs::symlink_status(hostPath(pathOf(name)), error).type() != fs::file_type::not_found &&
           !error;
}

void TempFolder::makeReadOnly(const std::string& name) const {
    // On Windows this sets the read-only mark.
    std::error_code error;
    fs::permissions(hostPath(pathOf(name)),
                    fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove, error);
}

void TempFolder::makeFolder(const std::string& name) const {
    std::error_code error;
    fs::create_directory(hostPath(pathOf(name)), error);
}

std::vector<std::string> TempFolder::entries(const std::string& folder) const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(hostPath(pathOf(folder)))) {
        const std::string name = utf8Name(entry.path().filename());
        // Lock files hold no data and stay behind by design.
        if (!name.ends_with(".LCK"))
            names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
}

#ifdef _WIN32
namespace {

std::wstring utf16(const char* utf8) {
    const int size = MultiByteToWideChar(CP_UTF8, 0, utf8, -1, nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(size > 0 ? size : 1), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8, -1, wide.data(), size);
    wide.resize(wide.size() - 1);
    return wide;
}

} // namespace
#endif

// On Windows the C runtime's copy takes the bytes in the ANSI code page, so the process's own
// environment, which the programs read, is set again in UTF-16 from the UTF-8 value.
void setEnvironment(const char* name, const char* value) {
#ifdef _WIN32
    _putenv_s(name, value);
    SetEnvironmentVariableW(utf16(name).c_str(), *value == '\0' ? nullptr : utf16(value).c_str());
#else
    ::setenv(name, value, 1);
#endif
}

void unsetEnvironment(const char* name) {
#ifdef _WIN32
    _putenv_s(name, "");
    SetEnvironmentVariableW(utf16(name).c_str(), nullptr);
#else
    ::unsetenv(name);
#endif
}

bool foldersTellCaseApart() {
    // The probe runs once per process. It moves the current directory into its own folder and back
    // while it lives.
    static const bool kApart = [] {
        const TempFolder probe;
        probe.write("spelling", Bytes{1});
        return !probe.exists("SPELLING");
    }();
    return kApart;
}

void limitRunTime([[maybe_unused]] unsigned seconds) {
#ifndef _WIN32
    ::alarm(seconds);
#endif
}

Bytes patternBytes(std::size_t count, std::uint32_t seed) {
    Bytes bytes(count);
    std::uint32_t state = seed * 2654435761u + 12345u;
    for (auto& b : bytes) {
        // Each byte is the low byte of the next xorshift state, so with one seed a shorter pattern
        // is the beginning of a longer one.
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        b = static_cast<std::uint8_t>(state);
    }
    return bytes;
}

} // namespace mvx::test
