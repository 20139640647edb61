// The Win32 floor of the tools' record passes: the same requests per record, and nothing else.
//
// Usage: win32-floor [--overlapped] in-place RECORD-SIZE FILE...
//        win32-floor [--overlapped] copy RECORD-SIZE FROM TO [RECORD-SIZE FROM TO]...
// in-place: for each record of each file, the size asked, the record read at its offset and
// written back there: what ZEROMARK does per user and TOLLSET per file record.
// copy: each FROM read record by record into a new TO, TO flushed and renamed over FROM, as a
// crash-safe pack replaces its files.
// The transfers are NtReadFile and NtWriteFile with no completion value, as the tools' seam makes
// them; --overlapped makes them ReadFile and WriteFile with an OVERLAPPED instead, the form the
// seam used before, to show what that costs. Prints the records moved.
#include "native_transfers.h"

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

bool overlapped = false;

[[noreturn]] void fail(const char* what, const std::string& name) {
    std::fprintf(stderr, "win32-floor: %s %s: error %lu\n", what, name.c_str(), GetLastError());
    std::exit(1);
}

HANDLE openFile(const std::string& name, DWORD disposition) {
    const HANDLE file = CreateFileA(name.c_str(), GENERIC_READ | GENERIC_WRITE,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        fail("cannot open", name);
    return file;
}

OVERLAPPED at(LONGLONG offset) {
    OVERLAPPED where{};
    where.Offset = static_cast<DWORD>(offset & 0xFFFFFFFF);
    where.OffsetHigh = static_cast<DWORD>(offset >> 32);
    return where;
}

DWORD readAt(HANDLE file, std::vector<char>& record, LONGLONG offset) {
    const auto size = static_cast<DWORD>(record.size());
    if (overlapped) {
        OVERLAPPED where = at(offset);
        DWORD got = 0;
        return ReadFile(file, record.data(), size, &got, &where) != 0 ? got : 0;
    }
    IO_STATUS_BLOCK io{};
    LARGE_INTEGER where{};
    where.QuadPart = offset;
    return NtReadFile(file, nullptr, nullptr, nullptr, &io, record.data(), size, &where, nullptr) >=
                   0
               ? static_cast<DWORD>(io.Information)
               : 0;
}

void writeAt(HANDLE file, std::vector<char>& record, DWORD count, LONGLONG offset) {
    if (overlapped) {
        OVERLAPPED where = at(offset);
        DWORD put = 0;
        WriteFile(file, record.data(), count, &put, &where);
        return;
    }
    IO_STATUS_BLOCK io{};
    LARGE_INTEGER where{};
    where.QuadPart = offset;
    NtWriteFile(file, nullptr, nullptr, nullptr, &io, record.data(), count, &where, nullptr);
}

long long inPlace(DWORD recordSize, const std::string& name) {
    const HANDLE file = openFile(name, OPEN_EXISTING);
    std::vector<char> record(recordSize);
    long long records = 0;
    for (LONGLONG offset = 0;; offset += recordSize) {
        LARGE_INTEGER size{};
        if (GetFileSizeEx(file, &size) == 0)
            fail("cannot size", name);
        if (offset >= size.QuadPart)
            break;
        const DWORD got = readAt(file, record, offset);
        writeAt(file, record, got, offset);
        ++records;
    }
    CloseHandle(file);
    return records;
}

long long copied(DWORD recordSize, const std::string& from, const std::string& to) {
    const HANDLE source = openFile(from, OPEN_EXISTING);
    const HANDLE target = openFile(to, CREATE_ALWAYS);
    std::vector<char> record(recordSize);
    long long records = 0;
    for (LONGLONG offset = 0;; offset += recordSize, ++records) {
        const DWORD got = readAt(source, record, offset);
        if (got == 0)
            break;
        writeAt(target, record, got, offset);
    }
    FlushFileBuffers(target);
    CloseHandle(target);
    CloseHandle(source);
    if (MoveFileExA(to.c_str(), from.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) ==
        0)
        fail("cannot rename", to);
    return records;
}

DWORD recordSizeOf(const char* text) {
    const long size = std::strtol(text, nullptr, 10);
    if (size < 1 || size > 65535) {
        std::fprintf(stderr, "win32-floor: bad record size %s\n", text);
        std::exit(2);
    }
    return static_cast<DWORD>(size);
}

} // namespace

int main(int argc, char** argv) {
    int next = 1;
    if (next < argc && std::strcmp(argv[next], "--overlapped") == 0) {
        overlapped = true;
        ++next;
    }
    if (argc - next < 3) {
        std::fprintf(stderr, "usage: win32-floor [--overlapped] in-place SIZE FILE...\n"
                             "       win32-floor [--overlapped] copy SIZE FROM TO...\n");
        return 2;
    }
    const std::string mode = argv[next++];
    long long records = 0;
    if (mode == "in-place") {
        const DWORD size = recordSizeOf(argv[next++]);
        for (; next < argc; ++next)
            records += inPlace(size, argv[next]);
    } else if (mode == "copy") {
        for (; next + 2 < argc; next += 3)
            records += copied(recordSizeOf(argv[next]), argv[next + 1], argv[next + 2]);
    } else {
        std::fprintf(stderr, "win32-floor: unknown mode %s\n", mode.c_str());
        return 2;
    }
    std::printf("%lld\n", records);
    return 0;
}
