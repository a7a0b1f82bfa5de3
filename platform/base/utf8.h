#pragma once
// Well-formed UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF. Ill-formed bytes
// are replaced the way the Unicode Standard and the WHATWG Encoding Standard (TextDecoder) do:
// one U+FFFD for each maximal subpart. Header-only, so that every library can share it.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace platform::utf8 {

inline constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// The length (1 to 4) of the well-formed sequence that starts at s[i], or 0 when it is
// ill-formed; then *subpart, when given, is the length of the maximal subpart (at least 1).
constexpr size_t sequence_at(std::string_view s, size_t i, size_t* subpart = nullptr) {
  const auto lead = static_cast<unsigned char>(s[i]);
  if (lead < 0x80)
    return 1;
  size_t length = 0;
  unsigned char lo = 0x80;  // the second byte's range; later bytes have 0x80..0xBF
  unsigned char hi = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0)
      lo = 0xA0;  // overlong
    if (lead == 0xED)
      hi = 0x9F;  // surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0)
      lo = 0x90;  // overlong
    if (lead == 0xF4)
      hi = 0x8F;  // above U+10FFFF
  }
  size_t k = 1;
  if (length != 0) {
    for (; k < length && i + k < s.size(); ++k) {
      const auto c = static_cast<unsigned char>(s[i + k]);
      if (c < (k == 1 ? lo : 0x80) || c > (k == 1 ? hi : 0xBF))
        break;
    }
    if (k == length)
      return length;
  }
  if (subpart)
    *subpart = k;
  return 0;
}

// The offset of the first byte that is not part of well-formed UTF-8, if any.
constexpr std::optional<size_t> first_invalid(std::string_view s) {
  for (size_t i = 0; i < s.size();) {
    size_t length = sequence_at(s, i);
    if (length == 0)
      return i;
    i += length;
  }
  return std::nullopt;
}

constexpr bool is_valid(std::string_view s) {
  return !first_invalid(s);
}

inline void append_lossy(std::string_view s, std::string& out) {
  for (size_t i = 0; i < s.size();) {
    size_t subpart = 1;
    if (size_t length = sequence_at(s, i, &subpart)) {
      out.append(s.substr(i, length));
      i += length;
    } else {
      out.append(kReplacement);
      i += subpart;
    }
  }
}

inline std::string lossy(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  append_lossy(s, out);
  return out;
}

}  // namespace platform::utf8
