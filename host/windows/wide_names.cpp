// Names between the seam's byte strings and UTF-16, through the conversions Windows itself has.
#include "wide_names.h"

#include <windows.h>

#include <cstring>
#include <cwchar>

namespace mvx::sys {
namespace {

constexpr UINT kDosCodePage = 437;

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
    return wide;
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
