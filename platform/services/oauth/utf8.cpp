/*
 * Turns arbitrary bytes into valid UTF-8 in one left-to-right pass: well-formed sequences are
 * copied unchanged and each malformed stretch becomes one U+FFFD. The lead byte sets how many
 * continuation bytes must follow and narrows the range of the first one, which keeps out overlong
 * forms, surrogates and values above U+10FFFF.
 */
#include "platform/services/oauth/utf8.h"

namespace platform::services::oauth {

std::string utf8_lossy(std::string_view bytes) {
  static constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
  std::string out;
  out.reserve(bytes.size());
  std::size_t i = 0;
  const std::size_t n = bytes.size();
  auto at = [&](std::size_t k) { return static_cast<unsigned char>(bytes[k]); };
  while (i < n) {
    const unsigned char lead = at(i);
    if (lead < 0x80) {
      out.push_back(static_cast<char>(lead));
      ++i;
      continue;
    }
    std::size_t needed = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
      needed = 1;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      needed = 2;
      if (lead == 0xE0)
        low = 0xA0;
      if (lead == 0xED)
        high = 0x9F;  // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      needed = 3;
      if (lead == 0xF0)
        low = 0x90;
      if (lead == 0xF4)
        high = 0x8F;
    } else {
      out.append(kReplacement);
      ++i;
      continue;
    }
    // The second byte has the narrowed range; later ones the plain continuation range.
    std::size_t length = 1;
    bool whole = true;
    for (std::size_t k = 0; k < needed; ++k) {
      if (i + length >= n) {
        whole = false;
        break;
      }
      const unsigned char c = at(i + length);
      const unsigned char lo = k == 0 ? low : 0x80;
      const unsigned char hi = k == 0 ? high : 0xBF;
      if (c < lo || c > hi) {
        whole = false;
        break;
      }
      ++length;
    }
    if (whole) {
      out.append(bytes.substr(i, length));
    } else {
      out.append(kReplacement);
    }
    // Skips only the bytes accepted so far, so the byte that broke the sequence is read again as a
    // lead: E2 82 41 gives one U+FFFD and then "A", while ED A0 80 gives three.
    i += length;
  }
  return out;
}

}  // namespace platform::services::oauth
