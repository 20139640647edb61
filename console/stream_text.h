// Text the programs write to standard output and error outside the tools' screens, in the
// encoding the stream's reader expects.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

namespace mvx {

// UTF-8 text for a standard stream (stdout or stderr) as its reader expects it. On Windows in
// the console's output code page while the process has a console, whether the stream is the
// console or a file or a pipe it was redirected to, and in the OEM code page where there is no
// console, so that a board's code page 437 text reads right on the console and through "type"
// after any "chcp"; unchanged where that code page is UTF-8 (65001), and
// a character the code page lacks is "?"; the line ends are CR LF, and the stream is made to
// take the bytes as they are. Elsewhere the bytes are passed on as they are.
std::string textForStream(std::FILE* stream, std::string_view utf8);

} // namespace mvx
