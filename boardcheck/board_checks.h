// The checks boardcheck makes of one board, file by file, and what they learn for the next ones.
#pragma once

#include "config_record.h"
#include "finding.h"
#include "mail_check.h"
#include "system_calls.h"
#include "user_record.h"

#include <cstdint>
#include <vector>

namespace mvx::boardcheck {

struct ConfigLook {
    bool read = false; // CONFIG.BBS could be opened and read
    std::uint64_t length = 0;
    ConfigRecord record; // the presets under the file's bytes, as loadConfig leaves them
    bool isShort() const { return length < ConfigRecord::kSize; }
};

struct UsersLook {
    bool read = false;                    // every whole record was read
    std::uint64_t records = 0;            // whole records, record 0 included
    std::vector<UserIndexRecord> handles; // each whole record's first 36 bytes
    std::vector<bool> deleted;            // by record number; record 0 is never a user
};

struct BoardLook {
    ConfigLook config;
    UsersLook users;
    // The user the check is made for when another than the running one; null for the running user.
    const sys::UserIdentity* as = nullptr;
    int slimrollStop = 0; // the status an earlier refusal ends SLIMROLL with; 0 when none
};

// Each check looks at the board in the current directory, as a tool started
// there would find it, and changes nothing.
void checkConfig(BoardLook& look, Findings& findings);
void checkUsers(BoardLook& look, Findings& findings); // USERS, and USERINDX against it
// Each tool's first refusal for the user: a lock it cannot take, a file it cannot open for writing.
void checkToolAccess(BoardLook& look, Findings& findings);
void checkEmail(BoardLook& look, Findings& findings);
// After the checks of USERS, USERINDX and EMAIL: the files SLIMROLL replaces, where their folders
// keep it from it, when nothing earlier ends it.
void checkReplacements(BoardLook& look, Findings& findings);
// The probe of a file's writability as the user checked for would meet it.
WritableProbe writableProbeFor(const BoardLook& look);
void checkAreas(const BoardLook& look, Findings& findings);
void checkInterruptedPack(const BoardLook& look, Findings& findings);
void checkSpellings(const BoardLook& look, Findings& findings);
void checkHolders(const BoardLook& look, Findings& findings);     // other processes at work on it
void checkSharedNames(const BoardLook& look, Findings& findings); // files of several names

// A refusal of SLIMROLL's check before it packs, told with the status it ends with ("SLIMROLL ends
// 2: why"), which becomes the look's; or, when an earlier refusal ends it first (slimrollStop
// not 0), as what it meets next.
std::string slimrollRefusal(int& slimrollStop, const std::string& why);

// The folder part of a DOS-style prefix: up to its last separator or drive colon.
std::string folderPartOf(const std::string& prefix);

} // namespace mvx::boardcheck
