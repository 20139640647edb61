// DOS-style names resolved component by component against the host's directories.
#include "dos_path.h"

#include "dos_error.h"
#include "system_calls.h"

#include <cctype>
#include <cstdlib>
#include <vector>

namespace mvx {
namespace {

bool isSeparator(char c) {
    return c == '\\' || c == '/';
}

char upper(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}
char lower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string upperCased(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        c = upper(c);
    return out;
}

std::string lowerCased(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        c = lower(c);
    return out;
}

std::string joined(const std::string& folder, std::string_view name) {
    if (folder.empty())
        return std::string(name);
    if (folder.back() == '/')
        return folder + std::string(name);
    return folder + "/" + std::string(name);
}

bool entryExists(const std::string& path) {
    struct stat info {};
    return sys::stat(path.c_str(), &info) == 0;
}

// Finds the entry of folder that the component names. Cheap guesses come
// first (the name as given, then upper and lower case) so that boards of
// thousands of files are not listed for every open; only then is the folder
// read. Empty when nothing matches.
std::string findEntry(const std::string& folder, std::string_view component) {
    const std::string given(component);
    if (entryExists(joined(folder, given)))
        return given;
    for (const std::string& guess : {upperCased(component), lowerCased(component)})
        if (guess != given && entryExists(joined(folder, guess)))
            return guess;
    DIR* dir = sys::opendir(folder.empty() ? "." : folder.c_str());
    if (dir == nullptr)
        return {};
    std::string found;
    while (struct dirent* entry = sys::readdir(dir)) {
        if (sameNameIgnoringCase(entry->d_name, component)) {
            found = entry->d_name;
            break;
        }
    }
    sys::closedir(dir);
    return found;
}

} // namespace

bool sameNameIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (upper(a[i]) != upper(b[i]))
            return false;
    return true;
}

std::string driveFolder(char driveLetter) {
    const std::string variable = std::string("MORVALUX_DRIVE_") + upper(driveLetter);
    const char* folder = std::getenv(variable.c_str());
    return folder == nullptr ? std::string() : std::string(folder);
}

HostPath resolveDosPath(std::string_view dosName, Lookup lookup) {
    HostPath result;
    std::string folder; // empty means the current directory
    std::string_view rest = dosName;

    const bool hasDrive = rest.size() >= 2 && rest[1] == ':' &&
                          std::isalpha(static_cast<unsigned char>(rest[0])) != 0;
    if (hasDrive) {
        folder = driveFolder(rest[0]);
        if (folder.empty()) {
            result.code = dos::PathNotFound;
            result.path = std::string(dosName);
            return result;
        }
        rest.remove_prefix(2);
    } else if (!rest.empty() && isSeparator(rest.front())) {
        folder = "/";
    }

    std::vector<std::string_view> components;
    while (!rest.empty()) {
        std::size_t end = 0;
        while (end < rest.size() && !isSeparator(rest[end]))
            ++end;
        if (end > 0)
            components.push_back(rest.substr(0, end));
        rest.remove_prefix(end == rest.size() ? end : end + 1);
    }
    const bool endsInSeparator = !dosName.empty() && isSeparator(dosName.back());
    if (components.empty() || endsInSeparator) {
        // A name that ends at a directory: let the open itself say what it is.
        for (std::string_view part : components)
            folder = joined(folder, part);
        result.path = folder.empty() ? "." : folder;
        result.exists = true;
        return result;
    }

    for (std::size_t i = 0; i + 1 < components.size(); ++i) {
        const std::string_view part = components[i];
        if (part == "." || part == "..") {
            folder = joined(folder, part);
            continue;
        }
        const std::string entry = findEntry(folder, part);
        if (entry.empty()) {
            result.code = dos::PathNotFound;
            result.path = joined(folder, part);
            return result;
        }
        folder = joined(folder, entry);
    }

    std::string_view last = components.back();
    const std::string given(last);
    if (last != "." && last != "..")
        while (!last.empty() && last.back() == '.')
            last.remove_suffix(1); // "users." names USERS, with an empty extension
    if (last.empty()) {
        result.code = dos::FileNotFound;
        result.path = joined(folder, given);
        return result;
    }

    std::string entry;
    if (given != last && entryExists(joined(folder, given)))
        entry = given; // a host file really named with the dot is an exact match
    else
        entry = findEntry(folder, last);
    if (!entry.empty()) {
        result.path = joined(folder, entry);
        result.exists = true;
        return result;
    }
    if (lookup == Lookup::Existing) {
        result.code = dos::FileNotFound;
        result.path = joined(folder, last);
        return result;
    }
    result.path = joined(folder, upperCased(last)); // DOS stores new names in upper case
    return result;
}

} // namespace mvx
