// The names a pack works with: USERS and USERINDX, their temporary copies, the journal, EMAIL.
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

// The names in directory (used exactly as typed), or in the current
// directory when there is none. Empty when the directory is longer than
// longestDirectoryArgument(). The names are longer than the record layer's 79
// characters beyond a directory of 66 and are opened whole (setWholeName).
[[nodiscard]] std::optional<UserFileNames>
userFileNames(const std::optional<std::string>& directory);

// The longest directory argument whose temporary copy of USERS, named as the
// board names it within 79 characters, is not USERS's name itself (71).
std::size_t longestDirectoryArgument();

// The EMAIL names under emailDir; empty when EMAIL's own name would be cut at
// 79 characters (an emailDir longer than longestEmailDir(), 74).
[[nodiscard]] std::optional<MailNames> mailNames(const std::string& emailDir);
std::size_t longestEmailDir();

} // namespace mvx
