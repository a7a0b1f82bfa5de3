/*
 * Turns version text such as "1.22.333-rc.1+build.7" into a SemVer and back. Parsing cuts from the
 * right: build metadata, then pre-release, then the three numbers; the first part that breaks a
 * rule ends it with an error quoting the whole text.
 */
#include <charconv>

#include "platform/core/config.h"

namespace platform {

namespace {
// "a." fails because its last part is empty. The flag refuses "01" in a pre-release, while build
// metadata may have it; "0a" passes either way, not being all digits.
bool is_identifier_list(std::string_view text, bool numeric_no_leading_zero) {
  if (text.empty())
    return false;
  size_t start = 0;
  while (true) {
    size_t dot = text.find('.', start);
    std::string_view part =
        text.substr(start, dot == std::string_view::npos ? text.npos : dot - start);
    if (part.empty())
      return false;
    bool all_digits = true;
    for (char c : part) {
      bool alnum = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
      if (!alnum && c != '-')
        return false;
      if (c < '0' || c > '9')
        all_digits = false;
    }
    if (numeric_no_leading_zero && all_digits && part.size() > 1 && part[0] == '0')
      return false;
    if (dot == std::string_view::npos)
      return true;
    start = dot + 1;
  }
}

bool parse_number(std::string_view text, uint64_t& out) {
  if (text.empty() || (text.size() > 1 && text[0] == '0'))
    return false;
  // from_chars() stops at the first non-digit, so the end is checked as well as the error code:
  // "2x" stops early and fails.
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
  return ec == std::errc() && end == text.data() + text.size();
}
}  // namespace

Result<SemVer> SemVer::parse(std::string_view text) {
  SemVer v;
  std::string_view rest = text;
  // Build metadata goes first because it may hold hyphens: "1.0.0+a-b" has no pre-release.
  if (size_t plus = rest.find('+'); plus != rest.npos) {
    v.build = std::string(rest.substr(plus + 1));
    if (!is_identifier_list(v.build, false))
      return make_error("invalid build metadata in version \"" + std::string(text) + "\"");
    rest = rest.substr(0, plus);
  }
  if (size_t dash = rest.find('-'); dash != rest.npos) {
    v.pre = std::string(rest.substr(dash + 1));
    if (!is_identifier_list(v.pre, true))
      return make_error("invalid pre-release in version \"" + std::string(text) + "\"");
    rest = rest.substr(0, dash);
  }
  uint64_t* parts[] = {&v.major, &v.minor, &v.patch};
  for (int i = 0; i < 3; ++i) {
    size_t dot = rest.find('.');
    if ((i < 2) == (dot == rest.npos) || !parse_number(rest.substr(0, dot), *parts[i]))
      return make_error("invalid version \"" + std::string(text) +
                        "\": expected major.minor.patch");
    rest = dot == rest.npos ? std::string_view{} : rest.substr(dot + 1);
  }
  return v;
}

std::string SemVer::to_string() const {
  std::string s = std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch);
  if (!pre.empty())
    s += "-" + pre;
  if (!build.empty())
    s += "+" + build;
  return s;
}

}  // namespace platform
