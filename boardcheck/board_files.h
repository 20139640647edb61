// Reading a board file the way boardcheck must: opened for reading only, nothing written or locked.
#pragma once

#include "dos_path.h"
#include "read_only_look.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>

namespace mvx::boardcheck {

// The read-only look is TOLLSET's too, for its preview.
using mvx::readRecords;
using mvx::RecordRead;
using mvx::ToolOpen;
using mvx::toolOpenOf;

// "DOS error n" with its meaning, for findings.
std::string describeFailure(std::uint16_t code);

// A counted-string text of the board (code page 437) as UTF-8, in quotes.
std::string quotedBoardText(const std::string& cp437Text);

// A host path made absolute, for notes that tell where a DOS name lands.
std::string absoluteHostPath(const std::string& hostPath);

// A host path (UTF-8, as the seam takes it) as std::filesystem takes it, and back: a narrow
// string is read there in Windows' ANSI code page, where a folder named beyond it is not found.
std::filesystem::path filesystemPath(const std::string& hostPath);
std::string hostPathOf(const std::filesystem::path& path);

// UTF-8 text as a terminal whose locale is not UTF-8 shows the tools' screens:
// ASCII as it is, every other character as '?'.
std::string asciiText(const std::string& utf8);

// A DOS name as the tools formed it, shown on one line (unprintable bytes as \xNN).
std::string shownName(const std::string& dosName);

// What stands under a board file's name when it is no plain file and no folder
// ("a symbolic link", "a named pipe (FIFO)"): the tools open none of them.
std::optional<std::string> notAPlainFile(const std::string& dosName);

} // namespace mvx::boardcheck
