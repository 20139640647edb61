// Names and text between the project's byte strings and UTF-16, through the conversions Windows
// itself has.
#include "wide_names.h"

#include <windows.h>

#include <cstring>
#include <cwchar>
#include <limits>
#include <utility>

namespace mvx::sys {
namespace {

constexpr UINT kDosCodePage = 437;

// Paths from this length on are given with the prefix that lifts Windows' limit of MAX_PATH
// (260) characters; it is below that limit by the room a folder's listing pattern ("\\*") and
// a folder's own limit (MAX_PATH - 12) need.
constexpr std::size_t kLongPathFrom = MAX_PATH - 12;

bool hasPrefix(const std::wstring& path, const wchar_t* prefix) {
    return path.compare(0, std::wcslen(prefix), prefix) == 0;
}

bool isAbsolute(const std::wstring& path) {
    const bool fromDriveRoot =
        path.size() >= 3 && path[1] == L':' && (path[2] == L'\\' || path[2] == L'/');
    const bool unc = path.size() >= 2 && (path[0] == L'\\' || path[0] == L'/') &&
                     (path[1] == L'\\' || path[1] == L'/');
    return fromDriveRoot || unc;
}

// The full path Windows would make of the name itself (the current folder put before a relative
// one, "." and ".." resolved, slashes turned into backslashes); empty when it cannot.
std::wstring fullPathOf(const std::wstring& path) {
    const DWORD length = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
    if (length == 0)
        return {};
    std::wstring full(length, L'\0');
    const DWORD written = GetFullPathNameW(path.c_str(), length, full.data(), nullptr);
    if (written == 0 || written >= length)
        return {};
    full.resize(written);
    return full;
}

// A long path as the prefix "\\?\" requires it, absolute and normalised, since Windows then
// takes the rest as it is: "\\?\C:\..." or, for a network share, "\\?\UNC\server\share\...".
// Shorter paths, and paths already in that form or naming a device ("\\.\"), are left alone.
std::wstring withLongPathPrefix(std::wstring path) {
    if (hasPrefix(path, L"\\\\?\\") || hasPrefix(path, L"\\\\.\\"))
        return path;
    if (path.size() < kLongPathFrom && isAbsolute(path))
        return path;
    const std::wstring full = fullPathOf(path);
    if (full.size() < kLongPathFrom)
        return path;
    if (hasPrefix(full, L"\\\\"))
        return L"\\\\?\\UNC\\" + full.substr(2);
    return L"\\\\?\\" + full;
}

std::wstring widened(UINT codePage, DWORD flags, const char* name, int size) {
    const int length = MultiByteToWideChar(codePage, flags, name, size, nullptr, 0);
    if (length <= 0)
        return {};
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(codePage, flags, name, size, wide.data(), length);
    return wide;
}

} // namespace

std::wstring wideName(const char* name) {
    const int size = static_cast<int>(std::strlen(name));
    if (size == 0)
        return {};
    std::wstring wide = widened(CP_UTF8, MB_ERR_INVALID_CHARS, name, size);
    if (wide.empty())
        wide = widened(kDosCodePage, 0, name, size);
    return withLongPathPrefix(std::move(wide));
}

std::wstring utf16Text(std::string_view utf8) {
    if (utf8.empty() || utf8.size() > static_cast<std::size_t>(std::numeric_limits<int>::max()))
        return {};
    return widened(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()));
}

std::string utf8Name(const wchar_t* name) {
    const int size = static_cast<int>(std::wcslen(name));
    if (size == 0)
        return {};
    const int length = WideCharToMultiByte(CP_UTF8, 0, name, size, nullptr, 0, nullptr, nullptr);
    if (length <= 0)
        return {};
    std::string narrow(static_cast<std::size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, name, size, narrow.data(), length, nullptr, nullptr);
    return narrow;
}

} // namespace mvx::sys
