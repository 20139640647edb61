// RecordFile operations over the system-call seam, with DOS codes latched on failure.
#include "record_file.h"

#include "dos_error.h"
#include "dos_path.h"
#include "io_status.h"
#include "system_calls.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>

namespace mvx {
namespace {

// Carries out record operations on a DOS-named file and latches a DOS code on failure instead of
// returning it. setName takes a file from Unnamed to Closed, and the four ways of opening meet in
// openWith, which alone makes it Open. Reading, writing, seeking and sizing need that state and
// check it through requireOpen, whereas erase and renameTo work from the stored name. The two
// folder functions at the end flush the directory that holds a file.
void latchErrno(int hostErrno) {
    latchIoStatus(dos::codeFromErrno(hostErrno));
}

std::string cutName(std::string_view path) {
    return std::string(path.substr(0, RecordFile::kMaxNameLength));
}

} // namespace

bool markedReadOnlyOrFolder(const HostPath& host) {
    // DOS refuses to open for writing, or to delete, a file marked read-only,
    // and a directory given as a file, whoever asks; root's open() and
    // unlink() would ignore the permission bits, so the status found by the
    // lookup decides.
    constexpr mode_t kWriteBits = S_IWUSR | S_IWGRP | S_IWOTH;
    // A missing entry is not refused, which lets the creating modes go on. Mode 0644 passes, 0444
    // does not.
    return host.exists && (S_ISDIR(host.info.st_mode) || (host.info.st_mode & kWriteBits) == 0);
}

void RecordFile::setName(std::string_view path) {
    name_ = cutName(path);
    state_ = State::Closed;
    handle_ = -1;
}

void RecordFile::openExisting(std::uint16_t recordSize) {
    openWith(recordSize, OpenMode::Existing);
}

void RecordFile::create(std::uint16_t recordSize) {
    openWith(recordSize, OpenMode::Create);
}

void RecordFile::createNew(std::uint16_t recordSize) {
    openWith(recordSize, OpenMode::CreateNew);
}

void RecordFile::openReadOnly(std::uint16_t recordSize) {
    openWith(recordSize, OpenMode::ReadOnly);
}

// state_ becomes Open only after the host open has succeeded, so each failure on the way leaves
// the file Closed or Unnamed.
void RecordFile::openWith(std::uint16_t recordSize, OpenMode mode) {
    const bool creating = mode == OpenMode::Create || mode == OpenMode::CreateNew;
    // The old descriptor has to go before handle_ is overwritten. If that close fails its code is
    // latched, but the new open still goes ahead.
    if (state_ == State::Open)
        close();
    if (state_ == State::Unnamed) {
        latchIoStatus(dos::NeverNamed);
        return;
    }
    const HostPath host = resolveDosPath(name_, creating ? Lookup::ForCreate : Lookup::Existing);
    if (host.code != 0) {
        latchIoStatus(host.code);
        return;
    }
    // For reading, a file without write bits is fine; only a folder is refused, because a host
    // open with O_RDONLY would accept it.
    const bool refused = mode == OpenMode::ReadOnly ? host.exists && S_ISDIR(host.info.st_mode)
                                                    : markedReadOnlyOrFolder(host);
    if (refused) {
        latchIoStatus(dos::AccessDenied);
        return;
    }
    // Create empties a file that is already there, CreateNew fails on one, and the other two modes
    // never make a file.
    const int flags = mode == OpenMode::Existing   ? O_RDWR
                      : mode == OpenMode::ReadOnly ? O_RDONLY
                      : mode == OpenMode::Create   ? (O_RDWR | O_CREAT | O_TRUNC)
                                                   : (O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW);
    const int fd = sys::open(host.path.c_str(), flags, 0666);
    if (fd < 0) {
        const int error = errno;
        // When the call may create the file, ENOENT points to a missing folder on the way, hence
        // the path code and not the file code.
        latchIoStatus(error == ENOENT && creating ? dos::PathNotFound : dos::codeFromErrno(error));
        return;
    }
    handle_ = fd;
    state_ = State::Open;
    // A size of 0 would make sizeInRecords divide by zero, so it is raised to 1.
    recordSize_ = recordSize == 0 ? 1 : recordSize;
}

bool RecordFile::requireOpen() {
    if (state_ == State::Open)
        return true;
    latchIoStatus(dos::NotOpen);
    return false;
}

void RecordFile::seek(std::int32_t recordNumber) {
    if (!requireOpen())
        return;
    // The byte position is computed in 32 bits, as the board's files are addressed.
    const std::uint32_t position =
        static_cast<std::uint32_t>(recordNumber) * static_cast<std::uint32_t>(recordSize_);
    // Records count from 0: number 3 of 128 bytes lies at 384. The product wraps modulo 2^32 and
    // is unsigned, so the offset passed on is not negative.
    if (sys::lseek(handle_, static_cast<off_t>(position), SEEK_SET) < 0)
        latchErrno(errno);
}

void RecordFile::readRecord(std::span<std::uint8_t> buffer) {
    if (!requireOpen())
        return;
    // The buffer bounds the transfer, but the check below compares with the record size: 100 bytes
    // read into a 100-byte buffer for a 128-byte record still latch ShortRead.
    const std::size_t wanted = std::min<std::size_t>(recordSize_, buffer.size());
    const ssize_t got = sys::read(handle_, buffer.data(), wanted);
    if (got < 0) {
        latchErrno(errno);
        return;
    }
    if (static_cast<std::size_t>(got) < recordSize_)
        latchIoStatus(dos::ShortRead);
}

void RecordFile::writeRecord(std::span<const std::uint8_t> buffer) {
    if (!requireOpen())
        return;
    // As in readRecord, a buffer shorter than the record is written as far as it goes and then
    // counts as ShortWrite.
    const std::size_t offered = std::min<std::size_t>(recordSize_, buffer.size());
    const ssize_t put = sys::write(handle_, buffer.data(), offered);
    if (put < 0) {
        latchErrno(errno);
        return;
    }
    if (static_cast<std::size_t>(put) < recordSize_)
        latchIoStatus(dos::ShortWrite);
}

bool RecordFile::atEnd() {
    if (!requireOpen())
        return false;
    // Moving by 0 from the current position reports it without changing it.
    const off_t position = sys::lseek(handle_, 0, SEEK_CUR);
    if (position < 0) {
        latchErrno(errno);
        return false;
    }
    off_t size = 0;
    if (sys::fileSize(handle_, &size) != 0) {
        latchErrno(errno);
        return false;
    }
    // A position beyond the size counts as the end too, since seek may go there; an empty file is
    // at its end at once.
    return static_cast<std::uint32_t>(position) >= static_cast<std::uint32_t>(size);
}

std::uint32_t RecordFile::sizeInBytes() {
    if (!requireOpen())
        return 0;
    off_t size = 0;
    if (sys::fileSize(handle_, &size) != 0) {
        latchErrno(errno);
        return 0;
    }
    // A result of 0 means an empty file or a failure; only the latched status tells them apart.
    return static_cast<std::uint32_t>(size);
}

std::uint32_t RecordFile::sizeInRecords() {
    // Whole records only: 1000 bytes in records of 128 give 7, and the last 104 bytes are not
    // counted.
    return sizeInBytes() / recordSize_;
}

void RecordFile::close() {
    if (!requireOpen())
        return;
    const int fd = handle_;
    // Cleared before the call, so that a failing close still leaves the file Closed and the
    // descriptor is not closed a second time.
    handle_ = -1;
    state_ = State::Closed;
    if (sys::close(fd) != 0)
        latchErrno(errno);
}

void RecordFile::syncToDisk() {
    if (!requireOpen())
        return;
    if (sys::fsync(handle_) != 0)
        latchErrno(errno);
}

void RecordFile::erase() {
    if (state_ == State::Unnamed) {
        latchIoStatus(dos::FileNotFound);
        return;
    }
    const HostPath host = resolveDosPath(name_, Lookup::Existing);
    if (host.code != 0) {
        latchIoStatus(host.code);
        return;
    }
    if (markedReadOnlyOrFolder(host)) {
        latchIoStatus(dos::AccessDenied);
        return;
    }
    if (sys::unlink(host.path.c_str()) != 0)
        latchErrno(errno);
}

void RecordFile::renameTo(std::string_view newPath) {
    // Cut first, so that the name looked up and the name stored at the end are the same.
    const std::string newName = cutName(newPath);
    if (state_ == State::Unnamed) {
        latchIoStatus(dos::FileNotFound);
        return;
    }
    const HostPath from = resolveDosPath(name_, Lookup::Existing);
    if (from.code != 0) {
        latchIoStatus(from.code);
        return;
    }
    const HostPath to = resolveDosPath(newName, Lookup::ForCreate);
    if (to.code != 0) {
        latchIoStatus(to.code);
        return;
    }
    const char fromDrive = driveLetterOf(name_);
    const char toDrive = driveLetterOf(newName);
    // Compared only when both names carry a letter; a name without one passes this check.
    if (fromDrive != 0 && toDrive != 0 && fromDrive != toDrive) {
        // Two drives may map onto one host file system; DOS moves nothing between drives.
        latchIoStatus(dos::NotSameDevice);
        return;
    }
    if (to.exists) {
        // DOS never replaces a file by renaming onto it.
        latchIoStatus(dos::AccessDenied);
        return;
    }
    if (sys::rename(from.path.c_str(), to.path.c_str()) != 0) {
        latchErrno(errno);
        return;
    }
    // Changed last: after a failed rename the object still names the old file.
    name_ = newName;
}

void syncHostFolder(const std::string& hostFolder) {
    const int fd = sys::open(hostFolder.c_str(), O_RDONLY | O_DIRECTORY);
    if (fd < 0) {
        latchErrno(errno);
        return;
    }
    if (sys::fsync(fd) != 0)
        latchErrno(errno);
    // Closed even when fsync failed, so the descriptor is released either way.
    if (sys::close(fd) != 0)
        latchErrno(errno);
}

void syncFolderOf(std::string_view dosFileName) {
    const HostPath host = resolveDosPath(dosFileName, Lookup::ForCreate);
    if (host.code != 0) {
        latchIoStatus(host.code);
        return;
    }
    const std::size_t slash = host.path.rfind('/');
    // "USERS" gives ".", "/USERS" gives "/", and "/bbs/USERS" gives "/bbs".
    syncHostFolder(slash == std::string::npos ? "."
                                              : (slash == 0 ? "/" : host.path.substr(0, slash)));
}

} // namespace mvx
