#pragma once
// UTF-8, which the platform speaks everywhere, and UTF-16, which the Windows API takes; and the
// system's own text for an error code.

#include <windows.h>

#include <string>
#include <string_view>

namespace platform::windows {

// Ill-formed UTF-8 becomes U+FFFD, as the system's own conversion does.
std::wstring widen(std::string_view utf8);
// An unpaired surrogate becomes U+FFFD.
std::string narrow(std::wstring_view utf16);

// "The system cannot find the file specified. (os error 2)": the system's text, as the POSIX
// side writes strerror's.
std::string system_error_text(DWORD code);
// The same for GetLastError() as it is now.
std::string last_error_text();
// For a COM result: a Win32 error wrapped in an HRESULT is told as that error.
std::string hresult_text(HRESULT result);

}  // namespace platform::windows
