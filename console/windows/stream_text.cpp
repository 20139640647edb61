// Text for the standard streams on Windows: the console's output code page, or the OEM code page
// where the process has no console.
#include "stream_text.h"
#include "code_page.h"
#include "wide_names.h"

#include <windows.h>

#include <algorithm>
#include <fcntl.h>
#include <io.h>

namespace mvx {

unsigned codePageFor(bool hasConsole, unsigned consoleOutputCodePage, unsigned oemCodePage) {
    return hasConsole && consoleOutputCodePage != 0 ? consoleOutputCodePage : oemCodePage;
}

bool processHasConsole() {
    // The console's own screen opens only where there is a console, and is the one true test
    // of it: a redirected stream is not a console itself.
    const HANDLE screen =
        CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    nullptr, OPEN_EXISTING, 0, nullptr);
    if (screen == INVALID_HANDLE_VALUE)
        return false;
    CloseHandle(screen);
    return true;
}

unsigned codePageOfStream(void* handle) {
    DWORD mode = 0;
    const bool hasConsole =
        GetConsoleMode(static_cast<HANDLE>(handle), &mode) != 0 || processHasConsole();
    return codePageFor(hasConsole, hasConsole ? GetConsoleOutputCP() : 0, GetOEMCP());
}

std::string textInCodePage(std::string_view utf8, unsigned codePage) {
    const bool ascii = std::all_of(utf8.begin(), utf8.end(),
                                   [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    if (codePage == CP_UTF8 || ascii || utf8.size() > 0x7FFFFFFF)
        return std::string(utf8);
    const std::wstring wide = sys::utf16Text(utf8);
    if (wide.empty())
        return std::string(utf8);
    const int length = static_cast<int>(wide.size());
    // No "best fit": an arrow or a smiling face that the code page lacks is "?", never the
    // control byte that stands in its cell of the PC's character set.
    constexpr DWORD kExactOnly = WC_NO_BEST_FIT_CHARS;
    const int bytes =
        WideCharToMultiByte(codePage, kExactOnly, wide.data(), length, nullptr, 0, "?", nullptr);
    if (bytes <= 0)
        return std::string(utf8);
    std::string text(static_cast<std::size_t>(bytes), '\0');
    WideCharToMultiByte(codePage, kExactOnly, wide.data(), length, text.data(), bytes, "?",
                        nullptr);
    return text;
}

namespace {

// The C runtime's text mode would hand a console each byte as the character of that number,
// whatever the console's code page, and an unbuffered stream hands it one byte per write, which
// a console in UTF-8 cannot put together: the stream takes the bytes as they are (binary mode),
// buffered until the program's flush, once for each of the standard streams.
void takeBytesAsTheyAre(std::FILE* stream, int descriptor) {
    static bool prepared[3] = {};
    if (descriptor >= 0 && descriptor < 3 && prepared[descriptor])
        return;
    std::fflush(stream);
    _setmode(descriptor, _O_BINARY);
    if (descriptor >= 0 && descriptor < 3) {
        std::setvbuf(stream, nullptr, _IOFBF, 1 << 16);
        prepared[descriptor] = true;
    }
}

} // namespace

std::string textForStream(std::FILE* stream, std::string_view utf8) {
    const int descriptor = _fileno(stream);
    const intptr_t handle = _get_osfhandle(descriptor);
    if (handle == -1)
        return std::string(utf8);
    takeBytesAsTheyAre(stream, descriptor);
    // Binary mode: the line ends are made CR LF here.
    std::string text;
    text.reserve(utf8.size() + utf8.size() / 16);
    for (const char c : utf8) {
        if (c == '\n' && (text.empty() || text.back() != '\r'))
            text += '\r';
        text += c;
    }
    return textInCodePage(text, codePageOfStream(reinterpret_cast<void*>(handle)));
}

} // namespace mvx
