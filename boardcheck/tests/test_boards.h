// Boards for boardcheck's tests: a clean one from the board maker, and what its files hold.
#pragma once

#include "program_run.h"
#include "temp_folder.h"

#include <cstdint>
#include <string>
#include <vector>

namespace mvx::test {

// Sixteen users, a quarter deleted, mail only for users in use, three
// sections of three areas of four files; the e-mail folder MAIL\ and the
// area-list folder DATA\. Written into folder (the current one by default).
void makeCleanBoard(const std::string& folder = ".");

// What the board's files hold, read back without any of boardcheck's code.
struct UserFacts {
    std::vector<bool> deleted;             // by record number
    std::vector<std::string> handles;      // the handle texts, by record number
    std::vector<std::size_t> kept() const; // record numbers of users in use, in order
};
UserFacts userFactsOf(const Bytes& users);

// The name of area k (1-based) in an area list.
std::string areaNameIn(const Bytes& areaList, std::size_t k);

// How these tests start a program: in the locale LANG=C.UTF-8 alone, whatever the test's own,
// with changes as RunPlan::environment takes them.
RunPlan plainLocale(const std::vector<std::string>& changes = {});

// A host file's bytes, empty when it cannot be read.
Bytes readFile(const std::string& path);

// A whole file's record count of the given size.
std::size_t recordsIn(const Bytes& bytes, std::size_t recordSize);

} // namespace mvx::test
