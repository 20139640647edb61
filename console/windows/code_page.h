// Text in a Windows stream's code page: what stream_text.h gives, for a handle.
#pragma once

#include <string>
#include <string_view>

namespace mvx {

// The code page the reader of the handle (a HANDLE) expects: the console's output code page for
// a console, the OEM code page for a file or a pipe.
unsigned codePageOfStream(void* handle);

// UTF-8 text in a code page; unchanged for UTF-8 (65001) and for plain ASCII.
std::string textInCodePage(std::string_view utf8, unsigned codePage);

} // namespace mvx
