#include "platform/os/file_name.h"

#include <array>

namespace platform::os {

namespace {

// What no Windows name may hold: the separators, the characters of paths, wildcards and drive
// letters (':' would name an alternate stream of another file), and the control characters.
bool forbidden(char c) {
  const auto u = static_cast<unsigned char>(c);
  if (u < 0x20)
    return true;
  switch (c) {
    case '<':
    case '>':
    case ':':
    case '"':
    case '/':
    case '\\':
    case '|':
    case '?':
    case '*':
      return true;
    default:
      return false;
  }
}

char lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool same_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size())
    return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (lower(a[i]) != lower(b[i]))
      return false;
  }
  return true;
}

// Whether the system opens a device for `word` (a name's part before its first dot, spaces at
// its end ignored as the system ignores them), whatever the extension: "nul.pdf" is the null
// device. Superscript digits count as digits there.
bool is_device(std::string_view word) {
  for (std::string_view device : {"con", "prn", "aux", "nul"}) {
    if (same_ignoring_case(word, device))
      return true;
  }
  if (word.size() < 4)
    return false;
  std::string_view head = word.substr(0, 3);
  if (!same_ignoring_case(head, "com") && !same_ignoring_case(head, "lpt"))
    return false;
  std::string_view digit = word.substr(3);
  if (digit.size() == 1)
    return digit[0] >= '0' && digit[0] <= '9';
  constexpr std::array<std::string_view, 3> kSuperscripts = {"\xC2\xB9", "\xC2\xB2", "\xC2\xB3"};
  for (std::string_view superscript : kSuperscripts) {
    if (digit == superscript)
      return true;
  }
  return false;
}

}  // namespace

std::string safe_file_name(std::string_view name) {
  std::string safe(name);
  for (char& c : safe) {
    if (forbidden(c))
      c = '-';
  }
  // The system drops dots and spaces at a name's end: "report." would be written as "report".
  while (!safe.empty() && (safe.back() == '.' || safe.back() == ' '))
    safe.pop_back();
  size_t word = safe.find('.');
  if (word == std::string::npos)
    word = safe.size();
  while (word > 0 && safe[word - 1] == ' ')
    --word;
  if (is_device(std::string_view(safe).substr(0, word)))
    safe.insert(word, 1, '-');
  return safe;
}

}  // namespace platform::os
