// RecordFile: a file of fixed-size records with no header, reached one record per system request.
//
// No operation reports failure by its result: a failure latches a DOS code in
// IoStatus and the operation returns a neutral value. Nothing is buffered or
// cached. The position is the RecordFile's own 64-bit byte offset: each
// transfer is one positioned request, a seek costs no request, and the size
// is asked of the system each time it is needed.
#pragma once

#include "dos_path.h"
#include "system_calls.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace mvx {

class RecordFile {
public:
    enum class State : std::uint8_t { Unnamed, Closed, Open };

    static constexpr std::size_t kMaxNameLength = 79;

    RecordFile() = default;
    RecordFile(const RecordFile&) = delete;
    RecordFile& operator=(const RecordFile&) = delete;
    // A RecordFile still open when it goes away leaves its handle to the
    // operating system, as a program that ends with files open does.
    ~RecordFile() = default;

    void setName(std::string_view path);
    // The same without the cut to 79 characters, here and in renameTo: for the names of a
    // pack's files, whose companions (USERS.TMP, USERINDX.SLB, SLIMROLL.JNL) no cut may make
    // share a name with another.
    void setWholeName(std::string_view path);
    // Every open takes a plain file only, and never waits: a folder, named pipe, socket or
    // device under the name latches 5 and is told by lastRefusedEntry (file_entries.h). The
    // opens that may write never go through a link in the last name either (5, told alike);
    // folders on the way may be links.
    // On a write-protected disk (a read-only file system) the file opens for reading only, as
    // DOS opened it, and every write fails with 150; writeProtected() tells so.
    void openExisting(std::uint16_t recordSize);
    void create(std::uint16_t recordSize);
    // Creates the file only if no entry of that name exists, never through a
    // link: a name planted in the folder cannot make the tool write elsewhere.
    // Any entry of that name latches 5 and is left as it is.
    void createNew(std::uint16_t recordSize);
    // Opens the existing file for reading only; writes then fail with 5. A link in the last
    // name is followed (reading through it harms nothing), and throughLink() says so, since a
    // run that writes the file refuses it.
    void openReadOnly(std::uint16_t recordSize);
    // Whether the latest open went through a link in the last name (an open for reading).
    bool throughLink() const { return throughLink_; }
    // Whether the latest openExisting found the file on a write-protected disk.
    bool writeProtected() const { return writeProtected_; }

    // Gives this open file the access of the existing file originalDosName, whose place it is
    // to take (its entry, a final link not followed): on POSIX its owner and group, its mode
    // exactly (no umask), its POSIX ACL and extended attributes; on Windows its attributes
    // (never the read-only mark, the file being written still) and its security descriptor.
    // Nothing is given when the original is not there. Latches the code on failure: an
    // attribute the original has and this file cannot take is one.
    void copyAccessFrom(std::string_view originalDosName);
    // A negative record number, or one whose byte position no file can
    // reach, latches 156 (seek error) and leaves the position as it was.
    void seek(std::int64_t recordNumber);
    void readRecord(std::span<std::uint8_t> buffer);
    void writeRecord(std::span<const std::uint8_t> buffer);
    bool atEnd();
    std::uint64_t sizeInRecords();
    void close();
    void erase();
    void renameTo(std::string_view newPath);

    // Host additions, in the same latched error model: flush what was written
    // to the disk itself (fsync), and the size in bytes as the system gives it.
    void syncToDisk();
    std::uint64_t sizeInBytes();
    // The open file's identity, size and times, to tell later whether the file
    // at its name is still the one read and unchanged.
    sys::FileStamp stamp();

    const std::string& name() const { return name_; }
    State state() const { return state_; }
    std::uint16_t recordSize() const { return recordSize_; }
    // The byte offset of the next transfer.
    std::uint64_t position() const { return position_; }

private:
    void openWith(std::uint16_t recordSize, sys::OpenMode mode);
    bool requireOpen();

    std::string name_;
    State state_ = State::Unnamed;
    std::uint16_t recordSize_ = 1;
    sys::FileHandle handle_ = sys::kNoHandle;
    std::uint64_t position_ = 0;
    bool readOnly_ = false;
    bool writeProtected_ = false;
    bool throughLink_ = false;
    bool wholeName_ = false;
};

// The code an openExisting of the name would latch, found without opening
// anything for writing, for a look that must change nothing and end as the
// run would (a preview, the board checker): its lookup, its refusal of what is
// no plain file and of a read-only mark, and what an open for writing would
// meet (an immutable file, a read-only mount, the operator's rights).
// lastNameClash and lastRefusedEntry tell as after the open itself; IoStatus
// is left as it was found. A file on a write-protected disk answers 0, as the
// open succeeds there, and sets writeProtected when given.
std::uint16_t probeOpenExisting(std::string_view dosName, bool* writeProtected = nullptr);

// A file without any write permission bit, or a folder: what DOS calls
// marked read-only for a file operation, refused with 5 even to root.
bool markedReadOnlyOrFolder(const HostPath& host);

// Flushes to the disk the entries (new, renamed and removed names) of the folder that holds the
// file named, a DOS-style name; latches a code on failure.
void syncFolderOf(std::string_view dosFileName);
// The same for a folder given as a host path.
void syncHostFolder(const std::string& hostFolder);

} // namespace mvx
