// TempFolder: a scratch folder per test, made the current directory while it lives.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace mvx::test {

using Bytes = std::vector<std::uint8_t>;

class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::string& path() const { return path_; }
    std::string pathOf(const std::string& name) const { return path_ + "/" + name; }

    // Names are host names relative to the folder.
    void write(const std::string& name, const Bytes& bytes) const;
    Bytes read(const std::string& name) const;
    bool exists(const std::string& name) const;
    void makeReadOnly(const std::string& name) const;
    void makeFolder(const std::string& name) const;
    // Writes a text file in the current directory (inside a run that moved there).
    static void writeHere(const std::string& name, const std::string& text);
    // The folder's entries, sorted, without "." and ".." and the tools' lock files.
    std::vector<std::string> entries(const std::string& folder = ".") const;

private:
    std::string path_;
    std::string previousDirectory_;
};

// Sets or removes a variable of this process's environment, on either host (Windows has no
// setenv). An empty value removes the variable on Windows.
void setEnvironment(const char* name, const char* value);
void unsetEnvironment(const char* name);

// Ends this process (and the test with it) when a run hangs for longer than seconds: SIGALRM on
// POSIX, cancelled by runOnScreen's restore. Windows has no alarm; there ctest's own time limit
// ends a hung test.
void limitRunTime(unsigned seconds);

// Whether the scratch folders' file system keeps two names that differ only in case apart (Linux
// file systems do, Windows' do not): the cases about two spellings of one name need it.
bool foldersTellCaseApart();

// A deterministic pseudo-random byte pattern.
Bytes patternBytes(std::size_t count, std::uint32_t seed);

} // namespace mvx::test
