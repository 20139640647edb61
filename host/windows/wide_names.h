// Names and text between the project's byte strings and the UTF-16 of the Win32 calls, for every
// Windows side: the seam's paths, the console's text, the serial ports' device names.
#pragma once

#include <string>
#include <string_view>

namespace mvx::sys {

// A host path as the Win32 calls take it: UTF-8 when the bytes are valid UTF-8, otherwise code
// page 437 (a name copied from a DOS board's own records), so that no name is ever refused here.
// A path that is, or whose full path is, too long for Windows' limit of 260 characters is given
// in full with the "\\?\" prefix ("\\?\UNC\" for a network share) that lifts the limit.
std::wstring wideName(const char* name);

// A name the Win32 calls gave, as the seam hands it on: UTF-8.
std::string utf8Name(const wchar_t* name);

// UTF-8 text (no name: nothing is prefixed or read in code page 437) for the calls that show or
// convert text; a byte that is not UTF-8 stands as U+FFFD.
std::wstring utf16Text(std::string_view utf8);

} // namespace mvx::sys
