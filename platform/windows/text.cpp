/*
 * Converts between UTF-8 and UTF-16 and builds error texts on top of that. Each conversion calls
 * the system twice with the same input, first to measure and then to fill a string of exactly that
 * length. The error functions all end in system_error_text, which narrows the system's message and
 * adds the code.
 */
#include "platform/windows/text.h"

namespace platform::windows {

std::wstring widen(std::string_view utf8) {
  // The system call treats a length of zero as an error, so empty input is answered here.
  if (utf8.empty())
    return {};
  const int size = static_cast<int>(utf8.size());
  const int length = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, nullptr, 0);
  std::wstring wide(static_cast<size_t>(length), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, wide.data(), length);
  return wide;
}

std::string narrow(std::wstring_view utf16) {
  if (utf16.empty())
    return {};
  const int size = static_cast<int>(utf16.size());
  const int length =
      WideCharToMultiByte(CP_UTF8, 0, utf16.data(), size, nullptr, 0, nullptr, nullptr);
  std::string text(static_cast<size_t>(length), '\0');
  WideCharToMultiByte(CP_UTF8, 0, utf16.data(), size, text.data(), length, nullptr, nullptr);
  return text;
}

std::string system_error_text(DWORD code) {
  wchar_t* buffer = nullptr;
  // With ALLOCATE_BUFFER the system allocates the text and stores its address in buffer, hence the
  // cast of a pointer's address; LocalFree must release it. IGNORE_INSERTS leaves placeholders
  // such as %1 alone, as no arguments are passed for them.
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::string text;
  if (length > 0 && buffer != nullptr) {
    text = narrow(std::wstring_view(buffer, length));
    // System messages end in a line break, which would otherwise stand between the text and its
    // number.
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' '))
      text.pop_back();
  }
  if (buffer != nullptr)
    LocalFree(buffer);
  if (text.empty())
    text = "unknown error";
  return text + " (os error " + std::to_string(code) + ")";
}

std::string last_error_text() {
  // Call this before any other system call, which could replace the thread's last error.
  return system_error_text(GetLastError());
}

std::string hresult_text(HRESULT result) {
  // 0x80070005 has the Win32 facility and code 5, so it ends in "(os error 5)". Any other result
  // keeps its full value, printed as an unsigned decimal.
  if (HRESULT_FACILITY(result) == FACILITY_WIN32)
    return system_error_text(static_cast<DWORD>(HRESULT_CODE(result)));
  return system_error_text(static_cast<DWORD>(result));
}

}  // namespace platform::windows
