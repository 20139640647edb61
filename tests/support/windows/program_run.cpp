// A built program as a child process by CreateProcessW, its streams in unnamed temporary files.
#include "program_run.h"

#include <windows.h>

#include <algorithm>
#include <cwctype>
#include <filesystem>

namespace mvx::test {
namespace {

// Converts in two calls: the first measures, the second fills. The explicit length means no
// terminating null is counted, so "é" (two UTF-8 bytes) gives a string of one unit. Empty text
// returns early because MultiByteToWideChar rejects a length of zero.
std::wstring wide(const std::string& text) {
    if (text.empty())
        return {};
    const int size =
        MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring result(static_cast<std::size_t>(size), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), result.data(),
                        size);
    return result;
}

// One word as the C runtime's argument parser splits it back out.
void appendQuoted(std::wstring& line, const std::wstring& word) {
    if (!word.empty() && word.find_first_of(L" \t\"") == std::wstring::npos) {
        line += word;
        return;
    }
    line += L'"';
    std::size_t backslashes = 0;
    // Backslashes are only counted until the next character shows how to write them. For a\"b the
    // one held backslash becomes 2 * 1 + 1 = 3, then the quote: the parser reads back one
    // backslash and a literal quote.
    for (const wchar_t c : word) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        // Backslashes are literal unless a quote follows them.
        line.append(c == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
        backslashes = 0;
        line += c;
    }
    line.append(2 * backslashes, L'\\');
    line += L'"';
}

// Compares an entry's name without regard to case, as Windows does. Requiring '=' straight after
// the name keeps PATH from matching PATHEXT=..., and the length test guards that index.
bool sameName(const std::wstring& entry, const std::wstring& name) {
    if (entry.size() <= name.size() || entry[name.size()] != L'=')
        return false;
    return std::equal(name.begin(), name.end(), entry.begin(),
                      [](wchar_t a, wchar_t b) { return std::towupper(a) == std::towupper(b); });
}

// This process's environment with the plan's changes, as CreateProcessW takes it.
std::wstring environmentBlock(const std::vector<std::string>& changes) {
    std::vector<std::wstring> entries;
    if (wchar_t* strings = GetEnvironmentStringsW()) {
        // The strings lie end to end, each with its own null, and an empty one ends the list. They
        // are copied because the block is freed right after.
        for (const wchar_t* entry = strings; *entry != L'\0'; entry += wcslen(entry) + 1)
            entries.emplace_back(entry);
        FreeEnvironmentStringsW(strings);
    }
    // NAME=value replaces the variable, and NAME= sets it to nothing. A bare NAME has no '=', so
    // the name is the whole entry and the variable is only removed. Changes apply in order, so a
    // later one wins over an earlier one for the same name.
    for (const std::string& change : changes) {
        const std::wstring entry = wide(change);
        const std::wstring name = entry.substr(0, entry.find(L'='));
        std::erase_if(entries, [&](const std::wstring& e) { return sameName(e, name); });
        if (entry.size() > name.size())
            entries.push_back(entry);
    }
    std::wstring block;
    for (const std::wstring& entry : entries)
        block += entry + L'\0';
    // The extra null ends the whole block; without it CreateProcessW would read on past the last
    // entry.
    block += L'\0';
    return block;
}

// Inherited by the child, gone from the disk when the last handle closes.
HANDLE unnamedFile() {
    wchar_t folder[MAX_PATH + 1];
    wchar_t path[MAX_PATH + 1];
    // With 0 as its number, GetTempFileNameW creates an empty file to claim the name, which
    // CREATE_ALWAYS then opens over.
    if (GetTempPathW(MAX_PATH + 1, folder) == 0 || GetTempFileNameW(folder, L"run", 0, path) == 0)
        return INVALID_HANDLE_VALUE;
    SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
    return CreateFileW(
        path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
        &inherited, CREATE_ALWAYS, FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
}

// Reading needs a file that exists; writing creates or empties one. The write handle has no read
// access, so readBack gets nothing from it and the run's out stays empty.
HANDLE openForChild(const std::string& path, bool write) {
    SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
    return CreateFileW(wide(path).c_str(), write ? GENERIC_WRITE : GENERIC_READ,
                       FILE_SHARE_READ | FILE_SHARE_WRITE, &inherited,
                       write ? CREATE_ALWAYS : OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

void writeAll(HANDLE file, const std::string& bytes) {
    DWORD wrote = 0;
    if (!bytes.empty())
        WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &wrote, nullptr);
    // The child inherits this handle together with its file position, so without the rewind it
    // would start at the end and see no input.
    SetFilePointer(file, 0, nullptr, FILE_BEGIN);
}

std::string readBack(HANDLE file) {
    std::string text;
    // The child's writes moved the shared position, so reading starts over from 0. SetFilePointer
    // returns the new position, hence anything but 0 is a failure and gives empty text.
    if (file == INVALID_HANDLE_VALUE || SetFilePointer(file, 0, nullptr, FILE_BEGIN) != 0)
        return text;
    char buffer[65536];
    DWORD got = 0;
    while (ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got > 0)
        text.append(buffer, got);
    return text;
}

} // namespace

// A terminal on input and another user are POSIX runs only: such a plan starts nothing here.
ProgramRun runProgram(const std::string& folder, const std::vector<std::string>& argv,
                      const RunPlan& plan) {
    ProgramRun run;
    if (argv.empty() || plan.inputTerminal || plan.asUser >= 0)
        return run;
    HANDLE in = plan.inputFrom.empty() ? unnamedFile() : openForChild(plan.inputFrom, false);
    // The plan's input text counts only when no input file is named.
    if (plan.inputFrom.empty() && in != INVALID_HANDLE_VALUE)
        writeAll(in, plan.input);
    HANDLE out = plan.outputTo.empty() ? unnamedFile() : openForChild(plan.outputTo, true);
    // The read end is closed before the child starts, so no reader exists and the child's writes
    // to standard output fail. This takes the place of outputTo, whose handle is closed first.
    if (HANDLE reader = nullptr, writer = nullptr; plan.outputReaderGone) {
        SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
        if (out != INVALID_HANDLE_VALUE)
            CloseHandle(out);
        out = CreatePipe(&reader, &writer, &inherited, 0) ? writer : INVALID_HANDLE_VALUE;
        if (reader != nullptr)
            CloseHandle(reader);
    }
    HANDLE err = unnamedFile();

    STARTUPINFOW start{};
    start.cb = sizeof start;
    start.dwFlags = STARTF_USESTDHANDLES;
    start.hStdInput = plan.closeInput ? nullptr : in;
    start.hStdOutput = plan.closeOutput ? nullptr : out;
    // A merged error stream uses the very same handle as output, so both share one position and
    // their text lands in the order written; run.err is then empty. closeError takes precedence
    // over mergeError.
    start.hStdError = plan.closeError ? nullptr : plan.mergeError ? out : err;
    std::wstring line;
    // The program's own path goes first and is quoted like the rest: with no application name
    // given, CreateProcessW takes the program from this line.
    for (const std::string& word : argv) {
        if (!line.empty())
            line += L' ';
        appendQuoted(line, wide(word));
    }
    std::wstring environment = environmentBlock(plan.environment);
    const std::wstring where = wide(folder);
    PROCESS_INFORMATION child{};
    // The line is passed as a mutable buffer because CreateProcessW may write to it. The flag
    // tells it the environment block is UTF-16.
    if (CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, CREATE_UNICODE_ENVIRONMENT,
                       environment.data(), where.empty() ? nullptr : where.c_str(), &start,
                       &child)) {
        const DWORD limit = static_cast<DWORD>(plan.timeLimitSeconds) * 1000;
        if (WaitForSingleObject(child.hProcess, limit) == WAIT_TIMEOUT) {
            TerminateProcess(child.hProcess, 1);
            // TerminateProcess only asks for the end; this wait makes sure the child is gone
            // before its status and streams are read. A timed-out run reports status 1 along with
            // timedOut.
            WaitForSingleObject(child.hProcess, INFINITE);
            run.timedOut = true;
        }
        DWORD status = 0;
        GetExitCodeProcess(child.hProcess, &status);
        // Codes with the top bit set turn negative: 0xC0000005 becomes -1073741819.
        run.exitStatus = static_cast<int>(status);
        CloseHandle(child.hThread);
        CloseHandle(child.hProcess);
        // Must come before the handles are closed, since closing deletes the temporary files.
        run.out = readBack(out);
        run.err = readBack(err);
    } else {
        run.exitStatus = 127; // as a shell says of a program it cannot start
    }
    for (HANDLE file : {in, out, err})
        if (file != INVALID_HANDLE_VALUE)
            CloseHandle(file);
    return run;
}

namespace {

// The last write time in 100-nanosecond units, or 0 when the entry cannot be looked at.
ULONGLONG lastWriteOf(const std::filesystem::path& path) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data))
        return 0;
    return (static_cast<ULONGLONG>(data.ftLastWriteTime.dwHighDateTime) << 32) |
           data.ftLastWriteTime.dwLowDateTime;
}

} // namespace

// Returns once a new write would get a later time than anything now in the folder, so a later
// change cannot hide behind an equal time stamp.
void letTheFileClockPass(const std::string& folder) {
    namespace fs = std::filesystem;
    const fs::path top = fs::path(wide(folder));
    ULONGLONG latest = lastWriteOf(top);
    std::error_code error;
    for (const auto& entry : fs::recursive_directory_iterator(top, error))
        latest = std::max(latest, lastWriteOf(entry.path()));
    std::wstring probe = top.wstring();
    // Without this, "board/" would put the probe inside the folder as "board/.clock" and alter
    // what is being measured; stripped, it becomes "board.clock" beside it.
    while (probe.size() > 1 && (probe.back() == L'/' || probe.back() == L'\\'))
        probe.pop_back();
    probe += L".clock";
    HANDLE file = CreateFileW(probe.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return;
    const char byte = 0;
    DWORD put = 0;
    // Each turn writes one byte and looks again: with latest at 500, a probe at 500 writes once
    // more and one at 501 stops. A failed write ends the wait too.
    while (lastWriteOf(probe) <= latest && WriteFile(file, &byte, 1, &put, nullptr) && put == 1)
        FlushFileBuffers(file); // a write's time is set once it reaches the file
    CloseHandle(file);
}

// Maps each entry's relative path to its write time and, for a file, its bytes. Letting the clock
// pass first means that even a rewrite with the same bytes shows up in a later call.
std::map<std::string, std::string> folderState(const std::string& folder) {
    namespace fs = std::filesystem;
    letTheFileClockPass(folder);
    const fs::path top = fs::path(wide(folder));
    std::map<std::string, std::string> state;
    for (const auto& entry : fs::recursive_directory_iterator(top)) {
        const auto name = entry.path().lexically_relative(top).generic_u8string();
        const std::string text(name.begin(), name.end());
        const bool plain = entry.is_regular_file();
        // Empty lock files are left out of the state; one with content is recorded like any other
        // file.
        if (plain && entry.file_size() == 0 && text.ends_with(".LCK"))
            continue;
        std::string value = std::to_string(lastWriteOf(entry.path())) + " ";
        if (plain) {
            HANDLE file = CreateFileW(entry.path().c_str(), GENERIC_READ,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
            value += file == INVALID_HANDLE_VALUE ? std::string("<unreadable>") : readBack(file);
            if (file != INVALID_HANDLE_VALUE)
                CloseHandle(file);
        }
        state[text] = value;
    }
    return state;
}

// A path that cannot be looked at gives an empty string, never "0".
std::string modificationTime(const std::string& path) {
    const ULONGLONG stamp = lastWriteOf(std::filesystem::path(wide(path)));
    return stamp == 0 ? std::string() : std::to_string(stamp);
}

} // namespace mvx::test
