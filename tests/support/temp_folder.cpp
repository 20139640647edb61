// Scratch folders for tests.
#include "temp_folder.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <dirent.h>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace mvx::test {

TempFolder::TempFolder() {
    char cwd[PATH_MAX];
    if (::getcwd(cwd, sizeof cwd) != nullptr)
        previousDirectory_ = cwd;
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/morvalux-test-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr)
        throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
    if (::chdir(path_.c_str()) != 0)
        throw std::runtime_error("chdir failed");
}

TempFolder::~TempFolder() {
    if (!previousDirectory_.empty()) [[maybe_unused]]
        const int ignored = ::chdir(previousDirectory_.c_str());
    std::error_code error;
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, error);
    std::filesystem::remove_all(path_, error);
}

void TempFolder::write(const std::string& name, const Bytes& bytes) const {
    std::ofstream out(pathOf(name), std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

void TempFolder::writeHere(const std::string& name, const std::string& text) {
    std::ofstream out(name, std::ios::binary | std::ios::trunc);
    out << text;
}

// In one read: a byte-wise read makes the large files of some tests slow.
Bytes TempFolder::read(const std::string& name) const {
    std::ifstream in(pathOf(name), std::ios::binary | std::ios::ate);
    if (!in)
        return {};
    Bytes bytes(static_cast<std::size_t>(in.tellg()));
    in.seekg(0);
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    bytes.resize(static_cast<std::size_t>(in.gcount()));
    return bytes;
}

bool TempFolder::exists(const std::string& name) const {
    struct stat info {};
    return ::lstat(pathOf(name).c_str(), &info) == 0;
}

void TempFolder::makeReadOnly(const std::string& name) const {
    ::chmod(pathOf(name).c_str(), 0444);
}

void TempFolder::makeFolder(const std::string& name) const {
    ::mkdir(pathOf(name).c_str(), 0755);
}

std::vector<std::string> TempFolder::entries(const std::string& folder) const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(pathOf(folder))) {
        const std::string name = entry.path().filename().string();
        // Lock files hold no data and stay behind by design.
        if (!name.ends_with(".LCK"))
            names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
}

Bytes patternBytes(std::size_t count, std::uint32_t seed) {
    Bytes bytes(count);
    std::uint32_t state = seed * 2654435761u + 12345u;
    for (auto& b : bytes) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        b = static_cast<std::uint8_t>(state);
    }
    return bytes;
}

} // namespace mvx::test
