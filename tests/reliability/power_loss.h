// The power-loss model: what a run made durable with its flushes, and the board as a power cut
// would leave it.
//
// A run's flushes are logged, outside the board folder and before each flush
// returns: a flushed file as its inode and contents, a flushed folder as its
// path below the board and its listing of names and inodes. From the board as
// it stood before the run (all of it durable) and that log, the durable board
// is worked out as a file system that loses its caches would leave it: a name
// exists when the last flushed listing of its own folder holds it, with its
// inode's last flushed contents; an inode never flushed is empty. Data written
// and not flushed is gone, and so is a rename or a new name whose folder was
// not flushed after it, whatever other folders were flushed.
#pragma once

#include "board_check.h"

#include <cstdint>
#include <map>
#include <string>

namespace mvx::reliability {

// The board's files by their paths below it ("MAIL/EMAIL") with their inodes, and each
// inode's contents.
struct DurableBoard {
    std::map<std::string, std::uint64_t> listing;
    std::map<std::uint64_t, Bytes> contents;
};

// The folder and those below it as they stand now, taken as durable (a board before a run).
DurableBoard durableNow(const std::string& folder);

// Inside the run, before the tool: every flush through the seam is logged to
// logPath and not passed to the disk (the model decides what it made durable).
// The board is the current directory of the run, its own folders below it; a
// flush of a folder outside it is passed over.
void logFlushesTo(const std::string& logPath);

// The durable board after a run that logged to logPath, started from base.
Snapshot afterPowerLoss(const DurableBoard& base, const std::string& logPath);

} // namespace mvx::reliability
