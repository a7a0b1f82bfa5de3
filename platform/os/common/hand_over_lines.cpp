/*
 * Builds and parses the request lines, and turns a received line into text fit for a diagnostic.
 */
#include "platform/os/common/hand_over_lines.h"

#include <algorithm>

namespace platform::os {

std::string request_line(const std::string& action) {
  return action.empty() ? std::string(kActivateRequest)
                        : std::string(kActionRequest) + action + "\n";
}

std::optional<std::string> read_request(const std::string& line,
                                        const std::vector<std::string>& offered) {
  if (line == kActivateRequest)
    return std::string();
  if (line.starts_with(kActionRequest) && line.ends_with('\n')) {
    // "action open\n" gives "open\n", then "open"; the prefix has no newline, so pop_back has one
    // to remove.
    std::string action = line.substr(kActionRequest.size());
    action.pop_back();
    if (std::find(offered.begin(), offered.end(), action) != offered.end())
      return action;
  }
  return std::nullopt;
}

std::string shown_request(std::string_view line) {
  std::string text;
  // Bytes above ASCII fail this test whether char is signed or not.
  for (char ch : line.substr(0, kLongestRequest))
    text += (ch >= 0x20 && ch < 0x7f) ? ch : '?';
  return text;
}

}  // namespace platform::os
