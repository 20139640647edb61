// Text of a report line (a preview's list, a summary, a reason) made safe for whatever reads
// it: no control character of any kind, and only what the reader's locale can show.
#pragma once

#include <string>
#include <string_view>

namespace mvx {

// The UTF-8 line with every control character (C0, DEL, C1), every byte that
// is not UTF-8, and, when the locale is not UTF-8, every character beyond
// ASCII shown as '?', so that no byte a board file holds can act on a
// terminal. Line ends ('\n') stay.
std::string reportText(std::string_view utf8, bool localeIsUtf8);

// A host name (a folder typed, a path found) as a message names it, always on one line and as
// a shell would take it back: 'name'; "name" when it holds a single quote and nothing a shell
// reads inside double quotes; otherwise quoted runs with \' for a single quote, and every
// control character or byte that is not UTF-8 escaped in $'...' ('a'$'\n''b').
std::string quotedName(std::string_view name);

} // namespace mvx
