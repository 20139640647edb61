// The case-folded index of listed folders, and the record layer's changes of names noted in it.
#include "folder_names.h"

#include "dos_error.h"
#include "dos_path.h"

#include <algorithm>
#include <cstring>
#include <map>

namespace mvx {
namespace {

// Negative, 0 or positive as a kept name (ended by its NUL, so that a search measures no
// lengths) orders before, with or after name in upper case, as names are compared
// (foldedNameByte). The bytes before i matched in upper case, and the one byte the fold looks
// back at (0xC3) is its own upper case alone: it is the same byte in both names.
int compareFolded(const char* kept, std::string_view name) {
    std::size_t i = 0;
    for (; kept[i] != '\0' && i < name.size(); ++i) {
        const char before = i == 0 ? '\0' : kept[i - 1];
        const unsigned char ofKept = foldedNameByte(before, kept[i]);
        const unsigned char ofName = foldedNameByte(before, name[i]);
        if (ofKept != ofName)
            return ofKept < ofName ? -1 : 1;
    }
    if (kept[i] != '\0')
        return 1;
    return i == name.size() ? 0 : -1;
}

// The names' order: in upper case, and spellings of one name in byte order.
bool ordersBefore(const char* kept, std::string_view name) {
    const int byFold = compareFolded(kept, name);
    return byFold != 0 ? byFold < 0 : std::string_view(kept) < name;
}

// A folder's key: its path as the lookup spells it, trailing slashes left off, so that the
// folder of a host path ("DATA/" of "DATA/USERS") and the folder a lookup listed ("DATA") meet.
std::string keyOf(std::string_view folder) {
    while (folder.size() > 1 && folder.back() == '/')
        folder.remove_suffix(1);
    return std::string(folder);
}

struct EntryPlace {
    std::string folder; // the folder's key
    std::string name;
};

EntryPlace placeOf(const std::string& hostPath) {
    const std::size_t slash = hostPath.rfind('/');
    if (slash == std::string::npos)
        return {std::string(), hostPath};
    return {keyOf(std::string_view(hostPath).substr(0, slash + 1)), hostPath.substr(slash + 1)};
}

std::map<std::string, FolderNames, std::less<>> indexes;

// Drops the indexes of every folder but the changed ones: another key may name one of those
// folders by another path. Answers the index of each changed folder, or nullptr.
std::vector<FolderNames*> keepOnly(const std::vector<std::string>& changed) {
    std::map<std::string, FolderNames, std::less<>> kept;
    for (const std::string& folder : changed)
        if (auto index = indexes.extract(folder))
            kept.insert(std::move(index));
    indexes = std::move(kept);
    std::vector<FolderNames*> found;
    for (const std::string& folder : changed) {
        const auto index = indexes.find(folder);
        found.push_back(index == indexes.end() ? nullptr : &index->second);
    }
    return found;
}

bool creates(sys::OpenMode mode) {
    return mode == sys::OpenMode::CreateOrCut || mode == sys::OpenMode::CreateNew ||
           mode == sys::OpenMode::LockFile;
}

} // namespace

const char* FolderNames::nameAt(std::size_t start) const {
    return text_.data() + start;
}

std::vector<std::size_t>::const_iterator FolderNames::firstFolded(std::string_view name) const {
    return std::lower_bound(starts_.begin(), starts_.end(), name,
                            [this](std::size_t start, std::string_view wanted) {
                                return compareFolded(nameAt(start), wanted) < 0;
                            });
}

void FolderNames::add(std::string_view name) {
    const auto place = std::lower_bound(starts_.begin(), starts_.end(), name,
                                        [this](std::size_t start, std::string_view added) {
                                            return ordersBefore(nameAt(start), added);
                                        });
    if (place != starts_.end() && std::string_view(nameAt(*place)) == name)
        return;
    const std::size_t start = text_.size();
    text_.append(name);
    text_.push_back('\0');
    starts_.insert(place, start);
}

void FolderNames::append(std::string_view name) {
    starts_.push_back(text_.size());
    text_.append(name);
    text_.push_back('\0');
}

void FolderNames::putInOrder() {
    const auto before = [this](std::size_t a, std::size_t b) {
        return ordersBefore(nameAt(a), nameAt(b));
    };
    std::sort(starts_.begin(), starts_.end(), before);
    const auto same = [this](std::size_t a, std::size_t b) {
        return std::strcmp(nameAt(a), nameAt(b)) == 0;
    };
    starts_.erase(std::unique(starts_.begin(), starts_.end(), same), starts_.end());
}

void FolderNames::remove(std::string_view name) {
    // The text stays: a run removes a few names, never enough for the block to matter.
    for (auto place = firstFolded(name);
         place != starts_.end() && compareFolded(nameAt(*place), name) == 0; ++place)
        if (std::string_view(nameAt(*place)) == name) {
            starts_.erase(place);
            return;
        }
}

std::vector<std::string> FolderNames::matching(std::string_view name) const {
    std::vector<std::string> found;
    for (auto place = firstFolded(name);
         place != starts_.end() && compareFolded(nameAt(*place), name) == 0; ++place)
        found.emplace_back(nameAt(*place));
    return found;
}

std::uint16_t listFolder(const std::string& folder,
                         const std::function<bool(std::string&& name)>& take) {
    sys::FolderHandle listing = nullptr;
    if (const sys::HostError error =
            sys::openFolder(folder.empty() ? "." : folder.c_str(), listing))
        return sys::kindOf(error) == sys::ErrorKind::NotFound ? dos::kPathNotFound
                                                              : sys::dosCodeOf(error);
    std::uint16_t code = 0;
    sys::FolderEntry listed;
    while (true) {
        bool end = false;
        if (const sys::HostError error = sys::readFolder(listing, listed, end)) {
            code = sys::dosCodeOf(error);
            break;
        }
        if (end || !take(std::move(listed.name)))
            break;
    }
    // The listing is complete or failed already; a failing close adds nothing to know.
    sys::closeFolder(listing);
    return code;
}

std::uint16_t folderNamesOf(const std::string& folder, bool afresh, const FolderNames*& names,
                            bool& listedNow) {
    const std::string key = keyOf(folder);
    listedNow = false;
    if (const auto known = indexes.find(key); known != indexes.end()) {
        if (!afresh) {
            names = &known->second;
            return 0;
        }
        indexes.erase(known);
    }
    FolderNames listed;
    if (const std::uint16_t code = listFolder(folder, [&listed](std::string&& name) {
            listed.append(name);
            return true;
        }))
        return code;
    listed.putInOrder();
    listedNow = true;
    names = &(indexes[key] = std::move(listed));
    return 0;
}

// Notes what a request did to one entry of a folder in that folder's index, and drops the others;
// a request that failed may have done its work or not, so it drops them all.
sys::HostError noted(sys::HostError error, const std::string& hostPath,
                     void (FolderNames::*change)(std::string_view)) {
    if (error != 0) {
        indexes.clear();
        return error;
    }
    const EntryPlace place = placeOf(hostPath);
    if (FolderNames* names = keepOnly({place.folder}).front())
        (names->*change)(place.name);
    return 0;
}

sys::HostError openNamed(const std::string& hostPath, sys::OpenMode mode, sys::FileHandle& handle) {
    const sys::HostError error = sys::open(hostPath.c_str(), mode, handle);
    return creates(mode) ? noted(error, hostPath, &FolderNames::add) : error;
}

sys::HostError unlinkNamed(const std::string& hostPath) {
    return noted(sys::unlink(hostPath.c_str()), hostPath, &FolderNames::remove);
}

sys::HostError renameNamed(const std::string& fromHostPath, const std::string& toHostPath) {
    const sys::HostError error = sys::rename(fromHostPath.c_str(), toHostPath.c_str());
    if (error != 0) {
        indexes.clear();
        return error;
    }
    const EntryPlace from = placeOf(fromHostPath);
    const EntryPlace to = placeOf(toHostPath);
    const std::vector<FolderNames*> names = keepOnly({from.folder, to.folder});
    if (names[0] != nullptr)
        names[0]->remove(from.name);
    if (names[1] != nullptr)
        names[1]->add(to.name); // after the removal: a name renamed onto itself stays
    return 0;
}

sys::HostError linkNamed(const std::string& existingHostPath, const std::string& newHostPath) {
    return noted(sys::link(existingHostPath.c_str(), newHostPath.c_str()), newHostPath,
                 &FolderNames::add);
}

void forgetFolderNames() {
    indexes.clear();
}

} // namespace mvx
