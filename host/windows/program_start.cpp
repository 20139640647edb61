// What a Windows program was started with, read from the UTF-16 the process was given and handed
// on as UTF-8.
#include "system_calls.h"
#include "wide_names.h"

#include <windows.h>

#include <new>
#include <string>
#include <vector>

namespace {

// The C runtime's own start-up information, as msvcrt's argument splitter takes it.
struct RuntimeStartInfo {
    int newMode;
};

} // namespace

// msvcrt's wide twin of the splitter that made main's argv (the headers keep it to the runtime's
// own start-up code): the same rules on the same command line, so that each word matches its
// narrow one, quotes and backslashes included, and only the characters differ.
extern "C" int __wgetmainargs(int* argc, wchar_t*** argv, wchar_t*** environment,
                              int expandWildcards, RuntimeStartInfo* startInfo);

namespace mvx::sys {

char** programArguments(int argc, char** argv) {
    static std::vector<std::string> words;
    static std::vector<char*> pointers;
    int count = 0;
    wchar_t** wide = nullptr;
    wchar_t** environment = nullptr;
    // No wildcards, as main's own arguments were split; a new mode of 0 is the runtime's own.
    RuntimeStartInfo startInfo{0};
    if (__wgetmainargs(&count, &wide, &environment, 0, &startInfo) < 0 || wide == nullptr ||
        count != argc)
        return argv;
    try {
        words.clear();
        pointers.clear();
        for (int i = 0; i < count; ++i)
            words.push_back(utf8Name(wide[i]));
        for (std::string& word : words)
            pointers.push_back(word.data());
        pointers.push_back(nullptr);
    } catch (const std::bad_alloc&) {
        // The narrow arguments still name what can be named in the ANSI code page.
        return argv;
    }
    return pointers.data();
}

std::string environmentValue(const char* name) {
    const std::wstring wideName = utf16Text(name);
    std::wstring value(256, L'\0');
    for (;;) {
        const DWORD length = GetEnvironmentVariableW(wideName.c_str(), value.data(),
                                                     static_cast<DWORD>(value.size()));
        if (length == 0)
            return {}; // not set, or set to nothing
        if (length < value.size()) {
            value.resize(length);
            return utf8Name(value.c_str());
        }
        // Too small: length is the size needed, its terminating zero included.
        value.assign(length, L'\0');
    }
}

} // namespace mvx::sys
