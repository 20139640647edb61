// Text in a Windows stream's code page: what stream_text.h gives, for a handle.
#pragma once

#include <string>
#include <string_view>

namespace mvx {

// The code page the reader of the handle (a HANDLE) expects: codePageFor with this process's
// console, if it has one, and the host's OEM code page.
unsigned codePageOfStream(void* handle);

// The code page for text to a stream, whatever the stream is (the console itself, or a file or a
// pipe it was redirected to): the console's output code page while the process has a console,
// since "chcp" sets the code page the operator's window and "type" read in, and the OEM code page
// when it has none (a scheduled task, a service) or the console's cannot be read (0).
unsigned codePageFor(bool hasConsole, unsigned consoleOutputCodePage, unsigned oemCodePage);

// Whether this process has a console, whether or not its standard streams are redirected.
bool processHasConsole();

// UTF-8 text in a code page; unchanged for UTF-8 (65001) and for plain ASCII.
std::string textInCodePage(std::string_view utf8, unsigned codePage);

} // namespace mvx
