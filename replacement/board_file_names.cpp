// The names of a board's user files and their companions, from a folder and from CONFIG.BBS.
#include "board_file_names.h"

#include "mail_check.h"
#include "pack_leftovers.h"
#include "record_file.h"
#include "user_record.h"

namespace mvx {
namespace {

// The longest name written into the folder of USERS (USERINDX.SLB is as long).
constexpr std::size_t kLongestUserFolderName = sizeof("\\USERINDX.TMP") - 1;
constexpr std::size_t kLongestMailName = sizeof("EMAIL.TMP") - 1;

} // namespace

std::size_t longestDirectoryArgument() {
    return RecordFile::kMaxNameLength - kLongestUserFolderName;
}

std::size_t longestEmailDir() {
    return RecordFile::kMaxNameLength - kLongestMailName;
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
