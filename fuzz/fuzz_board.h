// Damaged boards from fuzz input, one tool's run over them in this process, and its promise
// checked.
//
// An input is a list of edits to a small sound board: files cut or grown to
// any size, bytes and numbers written at any place (length bytes above their
// capacity, huge and negative sizes, numbers beyond 32,767, a CONFIG.BBS of
// every length), the same field set in every record, files removed, and a
// stray file with odd bytes in its name.
#pragma once

#include "board_check.h"
#include "sample_board.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace mvx::fuzz {

using reliability::Snapshot;
using reliability::ToolUnderTest;
using reliability::Verdict;

// The board an input describes.
Snapshot decodeBoard(const std::uint8_t* data, std::size_t size);

// Runs the tool, answering "y", on the board the input describes, in the
// current directory (which must be a scratch folder of its own), and checks
// what the run left. The tool's end of program returns here.
Verdict runOne(const ToolUnderTest& tool, const std::uint8_t* data, std::size_t size);

// For the fuzz targets: runOne in a scratch folder made for this process;
// aborts with the problems when the promise is broken.
void fuzzOne(const ToolUnderTest& tool, const std::uint8_t* data, std::size_t size);

} // namespace mvx::fuzz
