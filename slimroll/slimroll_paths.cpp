// Building SLIMROLL's file names from the command line and the configuration.
#include "slimroll_paths.h"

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

namespace {

std::vector<std::string> countedArguments(const std::vector<std::string>& args) {
    std::vector<std::string> counted;
    for (const std::string& arg : args)
        if (arg.find_first_not_of(' ') != std::string::npos)
            counted.push_back(arg);
    return counted;
}

} // namespace

std::optional<std::string> directoryArgument(const std::vector<std::string>& args) {
    const std::vector<std::string> counted = countedArguments(args);
    if (counted.size() != 1)
        return std::nullopt;
    return counted.front();
}

std::optional<std::string> refusalOfArguments(const std::vector<std::string>& args) {
    const std::vector<std::string> counted = countedArguments(args);
    if (counted.size() < 2)
        return std::nullopt;
    std::string given;
    for (const std::string& arg : counted)
        given += (given.empty() ? "\"" : ", \"") + shownText(arg) + "\"";
    return "SLIMROLL takes one folder, but was given " + std::to_string(counted.size()) +
           " arguments: " + given +
           ". A folder whose name holds spaces is given in quotes. Nothing was changed.";
}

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
