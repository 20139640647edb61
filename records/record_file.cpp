// RecordFile operations over the system-call seam, with DOS codes latched on failure.
#include "record_file.h"

#include "dos_error.h"
#include "dos_path.h"
#include "file_entries.h"
#include "folder_names.h"
#include "io_status.h"
#include "system_calls.h"

#include <algorithm>
#include <limits>

namespace mvx {
namespace {

// The host takes offsets up to the largest signed 64-bit value.
constexpr std::uint64_t kLargestOffset = std::numeric_limits<sys::FileOffset>::max();

// Latches the DOS code of a failed request; answers whether it succeeded.
bool succeeded(sys::HostError error) {
    if (error == 0)
        return true;
    latchIoStatus(sys::dosCodeOf(error));
    return false;
}

// setName, renameTo and probeOpenExisting all cut here, so a name of 80 characters keeps its first
// 79 and the probe looks up the same name an open would. Nothing is latched for the lost tail.
std::string cutName(std::string_view path) {
    return std::string(path.substr(0, RecordFile::kMaxNameLength));
}

// "data/USERS" gives "data" and "USERS" gives ".". "/USERS" has its slash at 0, where the cut
// would leave an empty string, so the root is named outright.
std::string folderOfHostPath(const std::string& hostPath) {
    const std::size_t slash = hostPath.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : hostPath.substr(0, slash);
}

// The lookup of a name, latching its code when it fails.
bool lookedUp(std::string_view dosName, Lookup lookup, FinalLink finalLink, HostPath& host) {
    host = resolveDosPath(dosName, lookup, finalLink);
    if (host.code == 0)
        return true;
    latchIoStatus(host.code);
    return false;
}

// Whether a failure to give the file at dosName the access facts says only that its file system
// keeps no such facts, so that there is nothing to keep: it carries out no such request at all,
// or it refuses one to everyone while the file already shows the owner and group wanted, as
// every file there shows the same (FAT).
bool keepsNoAccess(sys::HostError error, std::string_view dosName, const sys::AccessFacts& facts) {
    if (sys::kindOf(error) == sys::ErrorKind::Unsupported)
        return true;
    if (sys::kindOf(error) != sys::ErrorKind::NotPermitted)
        return false;
    const HostPath made = resolveDosPath(dosName, Lookup::Existing, FinalLink::NotFollowed);
    sys::AccessFacts shown;
    return made.code == 0 && sys::readAccess(made.path.c_str(), shown) == 0 &&
           shown.owner == facts.owner && shown.group == facts.group;
}

} // namespace

bool markedReadOnlyOrFolder(const HostPath& host) {
    // DOS refuses to open for writing, or to delete, a file marked read-only,
    // and a directory given as a file, whoever asks; root's open and unlink
    // would ignore the permission bits, so the facts found by the lookup decide.
    return host.facts.exists && (host.facts.isFolder || !host.facts.writable);
}

void RecordFile::setName(std::string_view path) {
    name_ = cutName(path);
    wholeName_ = false;
    state_ = State::Closed;
    handle_ = sys::kNoHandle;
    position_ = 0;
}

void RecordFile::setWholeName(std::string_view path) {
    setName(path);
    name_ = path;
    wholeName_ = true;
}

void RecordFile::openExisting(std::uint16_t recordSize) {
    openWith(recordSize, sys::OpenMode::ReadWrite);
}

void RecordFile::create(std::uint16_t recordSize) {
    openWith(recordSize, sys::OpenMode::CreateOrCut);
}

void RecordFile::createNew(std::uint16_t recordSize) {
    openWith(recordSize, sys::OpenMode::CreateNew);
}

void RecordFile::openReadOnly(std::uint16_t recordSize) {
    openWith(recordSize, sys::OpenMode::ReadOnly);
}

void RecordFile::openWith(std::uint16_t recordSize, sys::OpenMode mode) {
    forgetRefusedEntry();
    throughLink_ = false;
    writeProtected_ = false;
    if (state_ == State::Open)
        close();
    if (state_ == State::Unnamed) {
        latchIoStatus(dos::kNeverNamed);
        return;
    }
    const bool creating = mode == sys::OpenMode::CreateOrCut || mode == sys::OpenMode::CreateNew;
    const bool reading = mode == sys::OpenMode::ReadOnly;
    HostPath host;
    if (!lookedUp(name_, creating ? Lookup::ForCreate : Lookup::Existing, FinalLink::NotFollowed,
                  host))
        return;
    bool followed = false;
    if (reading && host.facts.isLink) {
        sys::PathFacts target;
        if (const sys::HostError error = sys::pathFacts(host.path.c_str(), target)) {
            const bool dangling = sys::kindOf(error) == sys::ErrorKind::NotFound;
            latchIoStatus(dangling ? dos::kFileNotFound : sys::dosCodeOf(error));
            return;
        }
        host.facts = target;
        followed = true;
    }
    if (host.facts.exists && !host.facts.isPlainFile) {
        refuseEntry(name_, host.facts.kind, followed);
        return;
    }
    // Reading only, a file marked read-only is as good as any.
    if (host.facts.exists &&
        (mode == sys::OpenMode::CreateNew || (!reading && !host.facts.writable))) {
        latchIoStatus(dos::kAccessDenied);
        return;
    }
    sys::FileHandle handle = sys::kNoHandle;
    bool writeProtected = false;
    if (const sys::HostError error = openNamed(host.path, mode, handle)) {
        // DOS opens a file on a write-protected disk and fails its first write with 150; the
        // host refuses the open itself, so the file is opened for reading and writes fail so.
        writeProtected = mode == sys::OpenMode::ReadWrite &&
                         sys::dosCodeOf(error) == dos::kWriteProtected &&
                         openNamed(host.path, sys::OpenMode::ReadOnly, handle) == 0;
        if (!writeProtected) {
            // A folder on the way that went missing since the lookup.
            if (creating && sys::kindOf(error) == sys::ErrorKind::NotFound)
                latchIoStatus(dos::kPathNotFound);
            else
                latchOpenFailure(name_, host.path, reading, error);
            return;
        }
    }
    handle_ = handle;
    state_ = State::Open;
    recordSize_ = recordSize == 0 ? 1 : recordSize;
    position_ = 0;
    readOnly_ = reading || writeProtected;
    writeProtected_ = writeProtected;
    throughLink_ = followed;
}

void RecordFile::copyAccessFrom(std::string_view originalDosName) {
    if (!requireOpen())
        return;
    HostPath original;
    if (!lookedUp(originalDosName, Lookup::ForCreate, FinalLink::NotFollowed, original) ||
        !original.facts.exists)
        return;
    // A link's own access is no file's to keep.
    if (!original.facts.isPlainFile) {
        refuseEntry(originalDosName, original.facts.kind);
        return;
    }
    sys::AccessFacts facts;
    if (!succeeded(sys::readAccess(original.path.c_str(), facts)))
        return;
    const sys::HostError error = sys::applyAccess(handle_, facts);
    if (error == 0 || keepsNoAccess(error, name_, facts))
        return;
    succeeded(error);
}

bool RecordFile::requireOpen() {
    if (state_ == State::Open)
        return true;
    latchIoStatus(dos::kNotOpen);
    return false;
}

void RecordFile::seek(std::int64_t recordNumber) {
    if (!requireOpen())
        return;
    // The sign is tested before the cast, which would turn -1 into a huge number. Dividing the
    // limit keeps the product below from overflowing: with records of 10 the last number accepted
    // is 922337203685477580, at byte 9223372036854775800. A position past the end of the file is
    // accepted.
    if (recordNumber < 0 ||
        static_cast<std::uint64_t>(recordNumber) > kLargestOffset / recordSize_) {
        latchIoStatus(dos::kSeekError);
        return;
    }
    position_ = static_cast<std::uint64_t>(recordNumber) * recordSize_;
}

void RecordFile::readRecord(std::span<std::uint8_t> buffer) {
    if (!requireOpen())
        return;
    const std::size_t wanted = std::min<std::size_t>(recordSize_, buffer.size());
    std::size_t got = 0;
    if (!succeeded(sys::readAt(handle_, buffer.data(), wanted,
                               static_cast<sys::FileOffset>(position_), got)))
        return;
    position_ += got;
    // Measured against the record size, not against what was asked. In a file of 25 bytes with
    // records of 10, the third read starts at 20, gets 5, moves the position to 25 and latches
    // kShortRead. The bytes that came are in the buffer, and a buffer smaller than a record
    // latches the code too.
    if (got < recordSize_)
        latchIoStatus(dos::kShortRead);
}

void RecordFile::writeRecord(std::span<const std::uint8_t> buffer) {
    if (!requireOpen())
        return;
    if (readOnly_) {
        latchIoStatus(writeProtected_ ? dos::kWriteProtected : dos::kAccessDenied);
        return;
    }
    const std::size_t offered = std::min<std::size_t>(recordSize_, buffer.size());
    std::size_t put = 0;
    if (!succeeded(sys::writeAt(handle_, buffer.data(), offered,
                                static_cast<sys::FileOffset>(position_), put)))
        return;
    position_ += put;
    if (put < recordSize_)
        latchIoStatus(dos::kShortWrite);
}

// False also stands for a failure, so a loop that reads until the end must watch IoStatus as well.
bool RecordFile::atEnd() {
    if (!requireOpen())
        return false;
    sys::FileOffset size = 0;
    if (!succeeded(sys::fileSize(handle_, size)))
        return false;
    // A seek may have gone past the end, so the position can be greater than the size.
    return position_ >= static_cast<std::uint64_t>(size);
}

std::uint64_t RecordFile::sizeInBytes() {
    if (!requireOpen())
        return 0;
    sys::FileOffset size = 0;
    if (!succeeded(sys::fileSize(handle_, size)))
        return 0;
    return static_cast<std::uint64_t>(size);
}

sys::FileStamp RecordFile::stamp() {
    sys::FileStamp stamp;
    if (!requireOpen())
        return stamp;
    succeeded(sys::handleStamp(handle_, stamp));
    return stamp;
}

// A partial record at the end is not counted: 25 bytes in records of 10 are 2. The 0 of a failed
// size request comes through as 0 records.
std::uint64_t RecordFile::sizeInRecords() {
    return sizeInBytes() / recordSize_;
}

void RecordFile::close() {
    if (!requireOpen())
        return;
    // The state is given up before the request, so a close that fails is not tried again on the
    // same handle.
    const sys::FileHandle handle = handle_;
    handle_ = sys::kNoHandle;
    state_ = State::Closed;
    succeeded(sys::close(handle));
}

void RecordFile::syncToDisk() {
    if (!requireOpen())
        return;
    succeeded(sys::sync(handle_));
}

void RecordFile::erase() {
    // erase and renameTo tell an unnamed file as not found, where the opens latch kNeverNamed.
    // Both work by name and leave the state and handle as they are.
    if (state_ == State::Unnamed) {
        latchIoStatus(dos::kFileNotFound);
        return;
    }
    HostPath host;
    if (!lookedUp(name_, Lookup::Existing, FinalLink::Followed, host))
        return;
    if (markedReadOnlyOrFolder(host)) {
        latchIoStatus(dos::kAccessDenied);
        return;
    }
    succeeded(unlinkNamed(host.path));
}

void RecordFile::renameTo(std::string_view newPath) {
    const std::string newName = wholeName_ ? std::string(newPath) : cutName(newPath);
    if (state_ == State::Unnamed) {
        latchIoStatus(dos::kFileNotFound);
        return;
    }
    HostPath from;
    HostPath to;
    if (!lookedUp(name_, Lookup::Existing, FinalLink::Followed, from) ||
        !lookedUp(newName, Lookup::ForCreate, FinalLink::Followed, to))
        return;
    if (onDifferentDrives(name_, newName)) {
        latchIoStatus(dos::kNotSameDevice);
        return;
    }
    if (to.facts.exists) {
        // DOS never replaces a file by renaming onto it.
        latchIoStatus(dos::kAccessDenied);
        return;
    }
    if (succeeded(renameNamed(from.path, to.path)))
        name_ = newName;
}

std::uint16_t probeOpenExisting(std::string_view dosName, bool* writeProtected) {
    const std::uint16_t earlier = takeIoStatus();
    forgetRefusedEntry();
    const std::string name = cutName(dosName);
    std::uint16_t code = 0;
    const HostPath host = resolveDosPath(name, Lookup::Existing, FinalLink::NotFollowed);
    if (host.code != 0) {
        code = host.code;
    } else if (!host.facts.isPlainFile) {
        refuseEntry(name, host.facts.kind);
        code = takeIoStatus();
    } else if (!host.facts.writable) {
        code = dos::kAccessDenied;
    } else {
        askWritableWithoutOpening(name);
        code = takeIoStatus();
    }
    // Opened for reading all the same, as openExisting does.
    const bool onWriteProtectedDisk = code == dos::kWriteProtected;
    if (onWriteProtectedDisk)
        code = 0;
    if (writeProtected != nullptr)
        *writeProtected = onWriteProtectedDisk;
    if (earlier != 0)
        latchIoStatus(earlier);
    return code;
}

// On POSIX, syncing a file does not by itself make its folder entry last; the folder needs its own
// sync. The close is asked even when the sync failed, and if both fail its code is the one left
// latched.
void syncHostFolder(const std::string& hostFolder) {
    sys::FileHandle folder = sys::kNoHandle;
    if (!succeeded(sys::open(hostFolder.c_str(), sys::OpenMode::Folder, folder)))
        return;
    succeeded(sys::sync(folder));
    succeeded(sys::close(folder));
}

void syncFolderOf(std::string_view dosFileName) {
    HostPath host;
    // ForCreate, because the name may be gone by now, as after an erase, while its folder still
    // has to be flushed.
    if (lookedUp(dosFileName, Lookup::ForCreate, FinalLink::NotFollowed, host))
        syncHostFolder(folderOfHostPath(host.path));
}

} // namespace mvx
