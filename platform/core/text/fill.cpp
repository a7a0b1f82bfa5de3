/*
 * Fills named placeholders in one pass from left to right. Inserted values are not scanned again,
 * so a value that contains "{name}" appears as it is.
 */
#include "platform/core/text/fill.h"

namespace platform::text {

std::string fill(std::string_view text,
                 std::initializer_list<std::pair<std::string_view, std::string_view>> values) {
  std::string out;
  while (!text.empty()) {
    size_t open = text.find('{');
    size_t close = open == std::string_view::npos ? open : text.find('}', open);
    // No complete placeholder is left: the rest, even with an unclosed "{", is copied unchanged.
    if (close == std::string_view::npos) {
      out.append(text);
      break;
    }
    out.append(text.substr(0, open));
    std::string_view key = text.substr(open + 1, close - open - 1);
    bool known = false;
    for (const auto& [k, v] : values) {
      if (k == key) {
        out.append(v);
        known = true;
        // If a key is listed twice, the first value wins.
        break;
      }
    }
    if (!known)
      out.append(text.substr(open, close - open + 1));
    text.remove_prefix(close + 1);
  }
  return out;
}

}  // namespace platform::text
