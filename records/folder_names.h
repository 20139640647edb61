// The names of the folders that lookups have listed, kept case-folded for the rest of the run.
//
// A lookup that does not find a name spelt as asked needs the entries of its folder that match
// it without regard to case. The first such lookup in a folder lists the folder whole and keeps
// its names, ordered by their spelling in upper case, so that every later one there is answered
// without listing it again: a board whose file lists are spelt Area7.3 costs one listing of
// their folder per run, not one per area.
//
// The index stays true to what the run itself does: every request of the record layer that
// makes, removes or renames an entry goes through openNamed, unlinkNamed, renameNamed or
// linkNamed, which
// note the change in the index of that folder. One folder can be reached by two paths (".",
// "", a drive's folder, a link), so any change drops the indexes of every other folder, and a
// request that failed, which may have done its work or not, drops them all. Either way a later
// lookup answers as a fresh listing would.
//
// What a lookup answers when someone else changes a folder during a run is in dos_path.h.
//
// The index is the process's: the first listing of a run makes it, and a move to another
// current folder, or a new run in the same process, starts afresh with forgetFolderNames; so
// does a test that lays files of its own in a folder the run has listed, another hand too.
// Windows' file system ignores case itself, so there the lookups keep no index.
#pragma once

#include "system_calls.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace mvx {

// One folder's entry names, each kept once, ordered by the name in upper case and then by its
// bytes, all in one block of text: a folder of 160,000 file lists takes about 3 MB.
class FolderNames {
public:
    void add(std::string_view name);
    void remove(std::string_view name);
    // A whole listing at once: each name appended as it comes, then all put in order, a cost
    // in n log n where adding them one by one would move the names already there each time.
    void append(std::string_view name);
    void putInOrder();
    // The entries that match name without regard to case, in byte order.
    std::vector<std::string> matching(std::string_view name) const;
    std::size_t size() const { return starts_.size(); }

private:
    const char* nameAt(std::size_t start) const; // the name there, ended by a NUL
    // The first of the names not ordered before name, compared in upper case only.
    std::vector<std::size_t>::const_iterator firstFolded(std::string_view name) const;

    std::string text_;                // the names, each followed by a NUL
    std::vector<std::size_t> starts_; // where each name starts in text_, in the names' order
};

// Lists a folder ("" the current one) through the seam, handing each entry's name to take until
// it answers false. Returns 0, or the DOS code of the failed listing (3: no such folder).
std::uint16_t listFolder(const std::string& folder,
                         const std::function<bool(std::string&& name)>& take);

// The index of a folder, spelt as the lookup builds its path: listed when there is none yet,
// or when afresh. listedNow tells that this call listed it. names is left alone on failure.
std::uint16_t folderNamesOf(const std::string& folder, bool afresh, const FolderNames*& names,
                            bool& listedNow);

// The record layer's requests that make, remove or rename an entry: the seam's open, unlink,
// rename and link, each noted in the index of the folder it changed.
sys::HostError openNamed(const std::string& hostPath, sys::OpenMode mode, sys::FileHandle& handle);
sys::HostError unlinkNamed(const std::string& hostPath);
sys::HostError renameNamed(const std::string& fromHostPath, const std::string& toHostPath);
sys::HostError linkNamed(const std::string& existingHostPath, const std::string& newHostPath);

// Drops every folder's index.
void forgetFolderNames();

} // namespace mvx
