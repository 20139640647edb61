// The names SLIMROLL works with: USERS and USERINDX, their temporary copies, the journal, EMAIL.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace mvx {

struct UserFileNames {
    std::string usersPath; // USERS in its folder, spelt as every tool asks for it
    std::string indexPath; // USERINDX
    std::string usersTemp; // USERS.TMP: USERS with the extension TMP
    std::string indexTemp; // USERINDX.TMP
    // The old files' second names while their packed copies are put in place.
    std::string usersBackup; // USERS.SLB
    std::string indexBackup; // USERINDX.SLB
    std::string journal;     // "SLIMROLL.JNL", the record of a replacement under way
    std::string usersLock;   // "USERS.LCK", held by whichever run changes USERS
};

struct MailNames {
    std::string email;       // emailDir followed by "EMAIL"
    std::string emailTemp;   // emailDir followed by "EMAIL.TMP"
    std::string emailBackup; // emailDir followed by "EMAIL.SLB"
    std::string emailLock;   // "EMAIL.LCK" in the folder EMAIL is in
};

// The folder argument: the one argument that is neither empty nor only spaces
// (a DOS command line has no such argument), else none. One host argument is
// one folder, spaces and all: the shell has already split and unquoted it.
std::optional<std::string> directoryArgument(const std::vector<std::string>& args);

// Why the arguments are refused: more than one counts. A folder name with
// spaces typed unquoted arrives as several, and none of them may be taken
// for the board.
std::optional<std::string> refusalOfArguments(const std::vector<std::string>& args);

// The names in directory (used exactly as typed), or in the current
// directory when there is none. Empty when one of them would be cut at the
// record layer's 79 characters, which could make two of them the same file.
std::optional<UserFileNames> userFileNames(const std::optional<std::string>& directory);

// The longest directory argument whose names all stay whole.
std::size_t longestDirectoryArgument();

// The EMAIL names under emailDir; empty when one would be cut.
std::optional<MailNames> mailNames(const std::string& emailDir);
std::size_t longestEmailDir();

} // namespace mvx
