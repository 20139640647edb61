// The texts findings show: failures, board texts, host paths and DOS names.
#include "board_files.h"

#include "file_entries.h"

#include "common_lines.h"
#include "cp437.h"
#include "dos_error.h"
#include "io_status.h"
#include "mail_check.h"
#include "record_file.h"

#include <filesystem>
#include <vector>

namespace mvx::boardcheck {

std::string describeFailure(std::uint16_t code) {
    return std::string(dos::describeCode(code)) + " (DOS error " + std::to_string(code) + ")";
}

std::string quotedBoardText(const std::string& cp437Text) {
    return mvx::quotedBoardText(cp437Text); // as the tools' own lines quote it
}

std::string absoluteHostPath(const std::string& hostPath) {
    // The weak form resolves the part of the path that exists and appends the rest, so a name with
    // no file behind it still gets an absolute path. If resolving fails, the path comes back as it
    // was given.
    std::error_code error;
    const std::filesystem::path path =
        std::filesystem::weakly_canonical(filesystemPath(hostPath), error);
    return error ? hostPath : hostPathOf(path);
}

std::filesystem::path filesystemPath(const std::string& hostPath) {
    // Building from char8_t says the bytes are UTF-8. Where the conversion throws, the same bytes
    // go in again as a plain narrow string.
    try {
        return std::filesystem::path(std::u8string(hostPath.begin(), hostPath.end()));
    } catch (const std::exception&) {
        return std::filesystem::path(hostPath); // no UTF-8: a name of the board's code page
    }
}

std::string hostPathOf(const std::filesystem::path& path) {
    try {
        const std::u8string utf8 = path.u8string();
        return std::string(utf8.begin(), utf8.end());
    } catch (const std::exception&) {
        return path.string();
    }
}

std::string asciiText(const std::string& utf8) {
    std::string text;
    text.reserve(utf8.size());
    for (const char c : utf8) {
        // The cast keeps bytes from 0x80 up from comparing as negative. An e with an acute accent
        // is C3 A9: C3 gives one '?', A9 & 0xC0 is 0x80 and gives nothing.
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x80)
            text.push_back(c);
        else if ((byte & 0xC0) != 0x80) // a character's first byte; its others are left out
            text.push_back('?');
    }
    return text;
}

std::string shownName(const std::string& dosName) {
    return shownText(dosName);
}

std::optional<std::string> notAPlainFile(const std::string& dosName) {
    const EntryFacts facts = entryFactsOf(dosName);
    // An empty result doesn't prove a plain file: a failed lookup, a missing name and a folder
    // give one too.
    if (facts.code != 0 || !facts.exists || facts.isPlainFile || facts.isFolder)
        return std::nullopt;
    return std::string(describeEntryKind(facts.kind));
}

} // namespace mvx::boardcheck
