/*
 * Converts between UTF-8 and UTF-16 by calling the system twice, first for the length and then for
 * the text, and turns error codes into one-line messages. Bad input makes widen return nothing,
 * while narrow has no failure result and falls back to an empty text.
 */
#include "platform/os/windows/system_text.h"

namespace platform::os::windows {

std::optional<std::wstring> widen(std::string_view utf8) {
  // The system call treats a zero length as an error, so without this an empty text would be
  // refused as invalid.
  if (utf8.empty())
    return std::wstring();
  if (utf8.find('\0') != std::string_view::npos)
    return std::nullopt;
  const int size = static_cast<int>(utf8.size());
  const int length =
      MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), size, nullptr, 0);
  if (length <= 0)
    return std::nullopt;
  std::wstring wide(static_cast<size_t>(length), L'\0');
  MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), size, wide.data(), length);
  return wide;
}

std::string narrow(std::wstring_view utf16) {
  if (utf16.empty())
    return {};
  const int size = static_cast<int>(utf16.size());
  const int length =
      WideCharToMultiByte(CP_UTF8, 0, utf16.data(), size, nullptr, 0, nullptr, nullptr);
  if (length <= 0)
    return {};
  std::string text(static_cast<size_t>(length), '\0');
  WideCharToMultiByte(CP_UTF8, 0, utf16.data(), size, text.data(), length, nullptr, nullptr);
  return text;
}

std::string system_words(DWORD code) {
  wchar_t* buffer = nullptr;
  // With ALLOCATE_BUFFER the system stores a new buffer's address through this argument, hence the
  // cast. IGNORE_INSERTS leaves placeholders such as %1 alone, as no arguments are given for them.
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::string text;
  if (length > 0 && buffer != nullptr)
    text = narrow(std::wstring_view(buffer, length));
  if (buffer != nullptr)
    LocalFree(buffer);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' '))
    text.pop_back();
  if (text.empty())
    text = "Unknown error";
  return text;
}

std::string error_text(DWORD code) {
  return system_words(code) + " (os error " + std::to_string(code) + ")";
}

}  // namespace platform::os::windows
