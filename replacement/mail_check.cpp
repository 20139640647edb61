// The checks on EMAIL's folder text and entry that decide whether mail can follow the users.
#include "mail_check.h"

#include "common_lines.h"
#include "dos_error.h"
#include "dos_path.h"
#include "file_entries.h"
#include "io_status.h"

#include <cstdio>
#include <string_view>

namespace mvx {
namespace {

// Characters DOS never takes into a file or folder name.
constexpr std::string_view kNotInDosNames = "\"*+,;<=>?[]|";

// A colon is left out here; examineEmail accepts one at the end of the folder text separately.
bool isSeparator(char c) {
    return c == '\\' || c == '/';
}

// What keeps the folder text from being a DOS folder name, or empty.
std::string faultOfFolderText(const std::string& emailDir) {
    // The first fault from the left is the one named. Empty text has none, and the names then lie
    // in the current folder.
    for (std::size_t i = 0; i < emailDir.size(); ++i) {
        // As a signed char, a byte from 0x80 up would be negative and pass for a control
        // character.
        const auto c = static_cast<unsigned char>(emailDir[i]);
        if (c == 0)
            return "a zero byte";
        if (c < 0x20 || c == 0x7F)
            return "a control character";
        // The space in "MAIL \" is trailing, as it ends a folder name; the one in "MY MAIL" is
        // not.
        if (c == ' ')
            return i + 1 == emailDir.size() || isSeparator(emailDir[i + 1]) ? "a trailing space"
                                                                            : "a space";
        if (kNotInDosNames.find(static_cast<char>(c)) != std::string_view::npos)
            return std::string("the character ") + static_cast<char>(c);
        // "C:\MAIL" has its colon at index 1 and passes; "AB:\MAIL" has it at index 2 and does
        // not.
        if (c == ':' && i != 1)
            return "a colon that does not follow a drive letter";
    }
    return {};
}

MailVerdict refused(std::string reason) {
    return {MailVerdict::Kind::Refused, std::move(reason), {}};
}

MailVerdict failed(const char* verb, const std::string& name, std::uint16_t code) {
    return {MailVerdict::Kind::Failed, {}, {verb, name, code}};
}

// A drive that is not mapped gets its own wording; the DOS code is spelt out only when that does
// not apply.
std::string unreachable(const MailNames& mail, std::uint16_t code) {
    if (auto line = lines::onUnmappedDrive("EMAIL", mail.email))
        return *line;
    return "EMAIL's folder (" + shownText(mail.email) +
           ") cannot be reached: " + dos::describeCode(code) + " (DOS error " +
           std::to_string(code) + ").";
}

} // namespace

bool meansUnchangeable(std::uint16_t code) {
    return code == dos::kAccessDenied || code == dos::kWriteProtected;
}

// The checks run from the text to the disk, and the first objection decides. The probe comes last,
// so it is asked only about a plain file not marked read-only.
MailVerdict examineEmail(const std::string& emailDir, const MailNames& mail,
                         WritableProbe probeWritable) {
    const std::string shownDir = shownText(emailDir);
    if (const std::string fault = faultOfFolderText(emailDir); !fault.empty())
        return refused("The EMAIL folder in CONFIG.BBS (\"" + shownDir + "\") holds " + fault +
                       ", so it is not a DOS folder name.");
    // "MAIL" without a separator makes the name MAILEMAIL. That is refused only when MAIL is
    // itself a folder or link; otherwise the text stands as a plain prefix. A path not found here
    // is left to the lookup of EMAIL below.
    if (!emailDir.empty() && !isSeparator(emailDir.back()) && emailDir.back() != ':') {
        const EntryFacts folder = entryFactsOf(emailDir);
        if (folder.code != 0 && folder.code != dos::kPathNotFound)
            return failed("find", emailDir, folder.code);
        if (folder.code == 0 && folder.exists && (folder.isFolder || folder.isLink))
            return refused("The EMAIL folder in CONFIG.BBS (\"" + shownDir +
                           "\") has no trailing backslash: it names " + shownText(mail.email) +
                           ", not the EMAIL in the folder " + shownDir + ".");
    }
    const EntryFacts email = entryFactsOf(mail.email);
    // Taken before the other codes, because a missing folder is no proof that there is no mail: it
    // refuses the run, where NoMail would let the users be packed without renumbering.
    if (email.code == dos::kPathNotFound)
        return refused(unreachable(mail, email.code));
    if (email.code != 0)
        return failed("find", mail.email, email.code);
    if (!email.exists)
        return {MailVerdict::Kind::NoMail, {}, {}};
    const std::string shownEmail = shownText(mail.email);
    if (email.isFolder)
        return refused("EMAIL (" + shownEmail + ") is a folder, not the e-mail file.");
    if (!email.isPlainFile)
        return refused(lines::notAPlainFileFact(RefusedEntry{mail.email, email.kind}));
    if (email.markedReadOnly)
        return refused("EMAIL (" + shownEmail +
                       ") is marked read-only, so its mail could not follow the users.");
    // The probe answers only through the latched status, so the code must be taken before anything
    // else can latch one. Codes that mean the file may not be changed refuse; the rest count as a
    // failed disk step.
    probeWritable(mail.email);
    if (const std::uint16_t code = takeIoStatus(); meansUnchangeable(code))
        return refused("EMAIL (" + shownEmail + ") cannot be changed: " + dos::describeCode(code) +
                       " (DOS error " + std::to_string(code) + ").");
    else if (code != 0)
        return failed("open", mail.email, code);
    return {MailVerdict::Kind::Present, {}, {}};
}

} // namespace mvx
