#pragma once
// JSON text as JavaScript writes it may hold lone UTF-16 surrogate escapes ("\ud800"), which
// are not Unicode scalar values. A URL parser's input is a scalar value string, where such a
// surrogate has become U+FFFD; this does the same to the escapes before a strict JSON parser
// reads the text.

#include <cstddef>
#include <string>
#include <string_view>

namespace platform::url::tools {

inline std::string replace_lone_surrogate_escapes(std::string_view text) {
  auto hex4 = [&text](size_t at, unsigned& value) {
    if (at + 4 > text.size())
      return false;
    value = 0;
    for (size_t i = at; i < at + 4; ++i) {
      const char c = text[i];
      unsigned d = 0;
      if (c >= '0' && c <= '9') {
        d = static_cast<unsigned>(c - '0');
      } else if ((c | 0x20) >= 'a' && (c | 0x20) <= 'f') {
        d = static_cast<unsigned>((c | 0x20) - 'a' + 10);
      } else {
        return false;
      }
      value = value * 16 + d;
    }
    return true;
  };
  std::string out;
  out.reserve(text.size());
  bool in_string = false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (!in_string) {
      if (c == '"')
        in_string = true;
      out.push_back(c);
      continue;
    }
    if (c == '"') {
      in_string = false;
      out.push_back(c);
      continue;
    }
    if (c != '\\' || i + 1 >= text.size()) {
      out.push_back(c);
      continue;
    }
    unsigned unit = 0;
    if (text[i + 1] != 'u' || !hex4(i + 2, unit)) {
      out.push_back(c);
      out.push_back(text[i + 1]);
      ++i;
      continue;
    }
    unsigned next = 0;
    const bool high = unit >= 0xd800 && unit <= 0xdbff;
    const bool low = unit >= 0xdc00 && unit <= 0xdfff;
    if (high && i + 7 < text.size() && text[i + 6] == '\\' && text[i + 7] == 'u' &&
        hex4(i + 8, next) && next >= 0xdc00 && next <= 0xdfff) {
      out.append(text.substr(i, 12));
      i += 11;
    } else if (high || low) {
      out.append("\\uFFFD");
      i += 5;
    } else {
      out.append(text.substr(i, 6));
      i += 5;
    }
  }
  return out;
}

}  // namespace platform::url::tools
