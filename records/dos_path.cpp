// DOS-style names resolved component by component against the host's directories.
#include "dos_path.h"

#include "cp437.h"
#include "dos_error.h"
#include "folder_names.h"
#include "system_calls.h"

#include <algorithm>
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

std::string upperCased(std::string_view text) {
    std::string out(text);
    for (std::size_t i = 0; i < out.size(); ++i)
        out[i] = static_cast<char>(foldedNameByte(i == 0 ? '\0' : text[i - 1], text[i]));
    return out;
}

std::string joined(const std::string& folder, std::string_view name) {
    if (folder.empty())
        return std::string(name);
    if (folder.back() == '/')
        return folder + std::string(name);
#ifdef _WIN32
    if (folder.back() == ':' || folder.back() == '\\')
        return folder + std::string(name); // "C:NAME" stays on drive C's current folder
#endif
    return folder + "/" + std::string(name);
}

bool isNotFound(sys::HostError error) {
    return sys::kindOf(error) == sys::ErrorKind::NotFound;
}

// 0 when the path names an entry, otherwise the host's error.
sys::HostError probe(const std::string& path, sys::PathFacts& facts, FinalLink finalLink) {
    return finalLink == FinalLink::Followed ? sys::pathFacts(path.c_str(), facts)
                                            : sys::linkFacts(path.c_str(), facts);
}

struct Entry {
    std::string name; // as spelled on disk
    sys::PathFacts facts;
    std::uint16_t code = 0; // a failure other than "no such entry"
    bool found = false;
    std::optional<NameClash> clash;
};

std::optional<NameClash> latestClash;

Entry probed(const std::string& folder, std::string name, FinalLink finalLink) {
    Entry entry;
    const sys::HostError error = probe(joined(folder, name), entry.facts, finalLink);
    if (error == 0) {
        entry.name = std::move(name);
        entry.found = true;
    } else if (!isNotFound(error)) {
        // A file where a folder should be gives "not a directory", "path not
        // found"; a failing disk its own code rather than a made-up "not found".
        entry.code = sys::dosCodeOf(error);
    }
    return entry;
}

// The entries of folder that match the component without regard to case, from the folder's
// index (listed afresh when asked, or when it has none yet; listedNow then). Windows' file system
// has already matched the name without regard to case: there the folder is listed each time,
// until two entries match, as a last look.
std::uint16_t entriesMatching(const std::string& folder, std::string_view component, bool afresh,
                              std::vector<std::string>& matches, bool& listedNow) {
#ifdef _WIN32
    (void)afresh;
    listedNow = true;
    const std::uint16_t code = listFolder(folder, [&](std::string&& name) {
        if (sameNameIgnoringCase(name, component))
            matches.push_back(std::move(name));
        return matches.size() < 2;
    });
    std::sort(matches.begin(), matches.end());
    return code;
#else
    const FolderNames* names = nullptr;
    if (const std::uint16_t code = folderNamesOf(folder, afresh, names, listedNow))
        return code;
    matches = names->matching(component);
    return 0;
#endif
}

// Whether the entry a followed probe did not find is not in the folder at all: a dangling link
// followed is not found either, and is there all the same.
bool goneFromFolder(const std::string& path, FinalLink probedWith) {
    if (probedWith == FinalLink::NotFollowed)
        return true;
    sys::PathFacts facts;
    return isNotFound(sys::linkFacts(path.c_str(), facts));
}

// Finds the entry of folder that the component (spelt as the host spells names) names: the one
// spelt as asked, at the cost of a stat; otherwise the one entry that matches without regard to
// case, found in the folder's index and then probed. Two or more that match are a clash: none is
// taken. An entry of the index that is no longer there was removed by someone else since the
// folder was listed: the folder is listed afresh and asked again.
Entry findHostSpelling(const std::string& folder, std::string_view component, FinalLink finalLink) {
    Entry entry = probed(folder, std::string(component), finalLink);
    if (entry.found || entry.code != 0)
        return entry;
    for (bool afresh = false;; afresh = true) {
        std::vector<std::string> matches;
        bool listedNow = false;
        entry.code = entriesMatching(folder, component, afresh, matches, listedNow);
        if (entry.code != 0 || matches.empty())
            return entry;
        if (matches.size() > 1) {
            entry.code = dos::kAccessDenied;
            entry.clash = NameClash{std::string(component), matches[0], matches[1]};
            return entry;
        }
        Entry match = probed(folder, matches[0], finalLink);
        if (match.found || match.code != 0 || listedNow ||
            !goneFromFolder(joined(folder, matches[0]), finalLink))
            return match; // a dangling link followed is not found
    }
}

// The entry a component of the board's bytes names, looked for as the host spells it (UTF-8).
// One that none matches may still bear the board's bytes themselves (copied from a DOS disk by a
// tool that kept them), and is taken when spelt exactly so.
Entry findEntry(const std::string& folder, std::string_view boardBytes, FinalLink finalLink) {
    const std::string component = cp437::hostName(boardBytes);
    Entry entry = findHostSpelling(folder, component, finalLink);
    if (entry.found || entry.code != 0 || boardBytes == component)
        return entry;
    Entry asKept = probed(folder, std::string(boardBytes), finalLink);
    return asKept.found || asKept.code != 0 ? asKept : entry;
}

} // namespace

std::string describeClash(const NameClash& clash) {
    return clash.asked + " matches both " + clash.first + " and " + clash.second;
}

const std::optional<NameClash>& lastNameClash() {
    return latestClash;
}

unsigned char foldedNameByte(char previous, char c) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 'a' && byte <= 'z')
        return static_cast<unsigned char>(byte - 'a' + 'A');
    // U+00E0 to U+00FF are C3 A0 to C3 BF, their capitals C3 80 to C3 9F: of these, code page
    // 437 holds both cases of ae, a-ring, a-umlaut, c-cedilla, e-acute, n-tilde, o-umlaut and
    // u-umlaut alone.
    if (static_cast<unsigned char>(previous) == 0xC3)
        switch (byte) {
        case 0xA4:
        case 0xA5:
        case 0xA6:
        case 0xA7:
        case 0xA9:
        case 0xB1:
        case 0xB6:
        case 0xBC:
            return static_cast<unsigned char>(byte - 0x20);
        default:
            break;
        }
    return byte;
}

bool sameNameIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (foldedNameByte(i == 0 ? '\0' : a[i - 1], a[i]) !=
            foldedNameByte(i == 0 ? '\0' : b[i - 1], b[i]))
            return false;
    return true;
}

char driveLetterOf(std::string_view dosName) {
    if (dosName.size() < 2 || dosName[1] != ':')
        return 0;
    const char letter = upper(dosName[0]);
    return (letter >= 'A' && letter <= 'Z') ? letter : 0;
}

bool onDifferentDrives(std::string_view first, std::string_view second) {
    const char firstDrive = driveLetterOf(first);
    const char secondDrive = driveLetterOf(second);
    return firstDrive != 0 && secondDrive != 0 && firstDrive != secondDrive;
}

std::string driveFolder(char driveLetter) {
    const std::string variable = std::string("MORVALUX_DRIVE_") + upper(driveLetter);
    return sys::environmentValue(variable.c_str());
}

bool driveUnmapped(char driveLetter) {
    if (!driveFolder(driveLetter).empty())
        return false;
#ifdef _WIN32
    sys::PathFacts facts;
    const std::string root{upper(driveLetter), ':', '/'};
    return sys::pathFacts(root.c_str(), facts) != 0;
#else
    return true;
#endif
}

std::string driveMappingAdvice(char driveLetter) {
    const std::string drive(1, upper(driveLetter));
#ifdef _WIN32
    return "map it, e.g. subst " + drive + ": C:\\boards\\main or net use " + drive +
           ": \\\\server\\board";
#else
    return "set MORVALUX_DRIVE_" + drive;
#endif
}

namespace {

HostPath lookUpDosPath(const std::string& startFolder, std::string_view dosName, Lookup lookup,
                       FinalLink finalLink) {
    HostPath result;
    std::string folder = startFolder; // empty means the current directory
    std::string_view rest = dosName;

    if (const char drive = driveLetterOf(dosName); drive != 0) {
        folder = driveFolder(drive);
#ifdef _WIN32
        // The host's own drives: an unmapped letter is the drive of that letter, its root when
        // a separator follows, else the folder current on it, as DOS reads "C:NAME".
        if (folder.empty())
            folder = std::string{drive, ':'} +
                     (dosName.size() > 2 && isSeparator(dosName[2]) ? "/" : "");
#endif
        if (folder.empty()) {
            result.code = dos::kPathNotFound;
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
    // A name that ends at a folder ("DATA\", "C:") names that folder itself,
    // which the record layer refuses as a file.
    const bool namesFolder = components.empty() || isSeparator(dosName.back());
    const std::size_t folderParts = namesFolder ? components.size() : components.size() - 1;

    for (std::size_t i = 0; i < folderParts; ++i) {
        const std::string_view part = components[i];
        if (part == "." || part == "..") {
            folder = joined(folder, part);
            continue;
        }
        const Entry entry = findEntry(folder, part, FinalLink::Followed);
        if (!entry.found) {
            result.code = entry.code != 0 ? entry.code : dos::kPathNotFound;
            result.path = joined(folder, cp437::hostName(part));
            result.clash = entry.clash;
            return result;
        }
        folder = joined(folder, entry.name);
    }

    if (namesFolder) {
        result.path = folder.empty() ? "." : folder;
        if (const sys::HostError error = probe(result.path, result.facts, FinalLink::Followed))
            result.code = isNotFound(error) ? dos::kPathNotFound : sys::dosCodeOf(error);
        return result;
    }

    const std::string_view given = components.back();
    std::string_view last = given;
    if (last != "." && last != "..")
        while (!last.empty() && last.back() == '.')
            last.remove_suffix(1); // "users." names USERS, with an empty extension
    if (last.empty()) {
        result.code = lookup == Lookup::Existing ? dos::kFileNotFound : dos::kPathNotFound;
        result.path = joined(folder, cp437::hostName(given));
        return result;
    }

    const Entry entry = findEntry(folder, last, finalLink);
    if (entry.code != 0) {
        result.code = entry.code;
        result.path = joined(folder, cp437::hostName(last));
        result.clash = entry.clash;
        return result;
    }
    if (entry.found) {
        result.path = joined(folder, entry.name);
        result.facts = entry.facts;
        return result;
    }
    if (lookup == Lookup::Existing) {
        result.code = dos::kFileNotFound;
        result.path = joined(folder, cp437::hostName(last));
        return result;
    }
    // DOS stores new names in upper case
    result.path = joined(folder, upperCased(cp437::hostName(last)));
    return result;
}

} // namespace

HostPath resolveDosPath(std::string_view dosName, Lookup lookup, FinalLink finalLink) {
    return resolveDosPathIn({}, dosName, lookup, finalLink);
}

HostPath resolveDosPathIn(const std::string& hostFolder, std::string_view dosName, Lookup lookup,
                          FinalLink finalLink) {
    HostPath result = lookUpDosPath(hostFolder, dosName, lookup, finalLink);
    latestClash = result.clash;
    return result;
}

} // namespace mvx
