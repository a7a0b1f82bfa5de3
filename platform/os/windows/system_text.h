#pragma once
// Text at the edge of the Windows API: UTF-8 inside, UTF-16 at every call, and the system's own
// words for its error codes. Private to this folder.

#include <windows.h>

#include <optional>
#include <string>
#include <string_view>

namespace platform::os::windows {

// The UTF-16 form of a UTF-8 text; none when it is not valid UTF-8 (or holds a NUL), so that a
// mangled name never reaches the file system as some other name.
std::optional<std::wstring> widen(std::string_view utf8);

std::string narrow(std::wstring_view utf16);

// What the system says about an error code (Win32 or Winsock), without the trailing line break.
std::string system_words(DWORD code);

// The same, in the seam's form: "<system text> (os error N)".
std::string error_text(DWORD code);

}  // namespace platform::os::windows
