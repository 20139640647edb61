// The names of a board's user files and their companions, from a folder and from CONFIG.BBS.
#include "board_file_names.h"

#include "mail_check.h"
#include "pack_leftovers.h"
#include "record_file.h"
#include "user_record.h"

namespace mvx {
namespace {

// USERS as the board's packer names it in its folder, and EMAIL after emailDir. Each of these is
// cut to 79 characters as the record layer stores a name; the companions a pack adds (USERS.TMP,
// USERINDX.SLB, SLIMROLL.JNL, the lock files) are kept whole, so that no cut makes two the same.
constexpr std::size_t kUsersInFolder = sizeof("\\users.") - 1;
constexpr std::size_t kMailName = sizeof("EMAIL") - 1;

} // namespace

// From a folder argument of 72 characters on, USERS's name fills the 79 characters, and the
// temporary copy's, USERS's followed by "tmp", cut there, would be USERS's itself.
std::size_t longestDirectoryArgument() {
    return RecordFile::kMaxNameLength - kUsersInFolder - 1;
}

std::size_t longestEmailDir() {
    return RecordFile::kMaxNameLength - kMailName;
}

std::optional<UserFileNames> userFileNames(const std::optional<std::string>& directory) {
    if (directory && directory->size() > longestDirectoryArgument())
        return std::nullopt;
    const std::string prefix = directory ? *directory + "\\" : std::string();
    UserFileNames names;
    names.usersPath = prefix + kUsersFileName;
    names.indexPath = prefix + kUserIndexFileName;
    names.usersTemp = names.usersPath + ".TMP";
    names.indexTemp = names.indexPath + ".TMP";
    names.usersBackup = names.usersPath + ".SLB";
    names.indexBackup = names.indexPath + ".SLB";
    names.journal = prefix + kPackJournalName;
    names.usersLock = prefix + "USERS.LCK";
    return names;
}

std::optional<MailNames> mailNames(const std::string& emailDir) {
    if (emailDir.size() > longestEmailDir())
        return std::nullopt;
    // The lock is the folder's own, named as the tools name their lock files,
    // even when the folder text runs into the file name ("MAIL" gives MAILEMAIL
    // in the current folder, locked by its EMAIL.LCK).
    const std::size_t folderEnd = emailDir.find_last_of("\\/:");
    const std::string folder =
        folderEnd == std::string::npos ? std::string() : emailDir.substr(0, folderEnd + 1);
    return MailNames{emailDir + "EMAIL", emailDir + "EMAIL.TMP", emailDir + "EMAIL.SLB",
                     folder + "EMAIL.LCK"};
}

} // namespace mvx
