#include "platform/services/opener/url_scope.h"

#include <optional>
#include <string>

#include "platform/url/url.h"

namespace platform::services::opener {
namespace {

// Whole-text match where "*" is the only wildcard; the last "*" seen takes one more character
// whenever the rest fails, which is complete because "*" accepts every character.
bool glob_matches_any(std::string_view pattern, std::string_view text) {
  std::size_t p = 0;
  std::size_t t = 0;
  std::size_t star = std::string_view::npos;  // pattern position after the last "*"
  std::size_t star_text = 0;                  // text position where that "*" stopped
  while (t < text.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      star = ++p;
      star_text = t;
    } else if (p < pattern.size() && pattern[p] == text[t]) {
      ++p;
      ++t;
    } else if (star != std::string_view::npos) {
      p = star;
      t = ++star_text;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*')
    ++p;
  return p == pattern.size();
}

// The same with "*" confined to runs without any of `barriers`. Used on hosts only, which are
// short, so plain backtracking is fine.
bool glob_matches_within(std::string_view pattern, std::string_view text,
                         std::string_view barriers) {
  if (pattern.empty())
    return text.empty();
  if (pattern.front() == '*') {
    for (std::size_t n = 0;; ++n) {
      if (glob_matches_within(pattern.substr(1), text.substr(n), barriers))
        return true;
      if (n == text.size() || barriers.find(text[n]) != std::string_view::npos)
        return false;
    }
  }
  return !text.empty() && text.front() == pattern.front() &&
         glob_matches_within(pattern.substr(1), text.substr(1), barriers);
}

// The host and port part of an address text: after "scheme://" up to the path, query or
// fragment. nullopt for addresses without "//".
std::optional<std::string_view> authority_of(std::string_view text) {
  const std::size_t start = text.find("://");
  if (start == std::string_view::npos)
    return std::nullopt;
  std::string_view rest = text.substr(start + 3);
  return rest.substr(0, std::min(rest.find_first_of("/?#"), rest.size()));
}

bool matches_entry(const Json& entry, std::string_view address) {
  if (!entry.is_object())
    return false;
  auto it = entry.find("url");
  if (it == entry.end() || !it->is_string())
    return false;
  const std::string& pattern = it->get_ref<const std::string&>();
  if (!glob_matches(pattern, address))
    return false;

  // A "*" in the pattern's host may only stand for characters of one label of the address's
  // host; a literal host is already pinned by the text match, since a serialized address has
  // no "/" before its path.
  const std::size_t scheme_end = pattern.find("://");
  if (scheme_end == std::string::npos ||
      pattern.substr(0, scheme_end).find('*') != std::string::npos) {
    return true;
  }
  const std::optional<std::string_view> pattern_authority = authority_of(pattern);
  if (!pattern_authority || pattern_authority->find('*') == std::string_view::npos)
    return true;
  const std::optional<std::string_view> address_authority = authority_of(address);
  return address_authority && glob_matches_within(*pattern_authority, *address_authority, "./@");
}

// "%2F", "%5C" or "%2E" in either case: what a server may decode into "/", "\\" or ".".
bool is_encoded_separator(std::string_view text, std::size_t at) {
  if (at + 2 >= text.size() || text[at] != '%')
    return false;
  const char a = text[at + 1];
  const char b = static_cast<char>(text[at + 2] | 0x20);  // lower case
  return (a == '2' && (b == 'f' || b == 'e')) || (a == '5' && b == 'c');
}

bool has_encoded_separator(std::string_view path) {
  for (std::size_t i = 0; i < path.size(); ++i) {
    if (is_encoded_separator(path, i))
      return true;
  }
  return false;
}

// Whether the pattern's literal path before its first "*" is more than "/": only then can an
// encoded separator or dot climb out of what it admits.
bool has_path_prefix(std::string_view pattern) {
  const std::optional<std::string_view> authority = authority_of(pattern);
  if (!authority)
    return true;  // no host part to tell a path from: assume the worst
  std::string_view path = pattern.substr(pattern.find("://") + 3 + authority->size());
  path = path.substr(0, std::min(path.find('*'), path.size()));
  return path.size() > 1;
}

// The address as a server that decodes "%2F", "%5C" and "%2E" in its path would read it, in
// serialized form; nullopt when that is no URL.
std::optional<std::string> as_decoded_by_a_server(const url::Url& address) {
  const std::string& href = address.href_ref();
  const std::string path = address.pathname();
  std::size_t tail = 0;
  if (auto query = address.query())
    tail += 1 + query->size();
  if (auto fragment = address.fragment())
    tail += 1 + fragment->size();
  const std::size_t path_start = href.size() - tail - path.size();
  std::string decoded;
  for (std::size_t i = 0; i < path.size(); ++i) {
    if (is_encoded_separator(path, i)) {
      decoded.push_back(path[i + 1] == '5' ? '\\' : (path[i + 2] | 0x20) == 'e' ? '.' : '/');
      i += 2;
    } else {
      decoded.push_back(path[i]);
    }
  }
  Result<url::Url> parsed =
      url::Url::parse(href.substr(0, path_start) + decoded + href.substr(href.size() - tail));
  if (!parsed)
    return std::nullopt;
  return parsed->href();
}

}  // namespace

bool glob_matches(std::string_view pattern, std::string_view text) {
  // The literal text before the first "*" and after the last one decides most addresses, so
  // it is compared in one go before the general match runs on what lies between.
  const std::size_t first = pattern.find('*');
  if (first == std::string_view::npos)
    return pattern == text;
  const std::size_t last = pattern.rfind('*');
  const std::string_view prefix = pattern.substr(0, first);
  const std::string_view suffix = pattern.substr(last + 1);
  if (text.size() < prefix.size() + suffix.size() || !text.starts_with(prefix) ||
      !text.ends_with(suffix)) {
    return false;
  }
  return glob_matches_any(pattern.substr(first, last + 1 - first),
                          text.substr(first, text.size() - first - suffix.size()));
}

Result<std::string> check_url_scope(const UrlScopeRequest& request, const std::vector<Json>& allow,
                                    const std::vector<Json>& deny) {
  if (request.names_program) {
    return make_error("opening an address with a chosen program is not allowed",
                      ErrorCode::not_allowed);
  }
  Result<url::Url> parsed = url::Url::parse(request.url);
  if (!parsed)
    return make_error(parsed.error().message, ErrorCode::bad_argument);
  const std::string& href = parsed->href_ref();
  if (!parsed->username().empty() || !parsed->password().empty()) {
    return make_error("an address with user info is not allowed", ErrorCode::not_allowed);
  }
  const bool encoded = !parsed->has_opaque_path() && has_encoded_separator(parsed->pathname());
  std::optional<std::string> decoded;
  if (encoded && !deny.empty()) {
    decoded = as_decoded_by_a_server(*parsed);
    if (!decoded)
      return make_error("the address is denied by the URL scope", ErrorCode::not_allowed);
  }
  for (const Json& entry : deny) {
    if (matches_entry(entry, href) || (decoded && matches_entry(entry, *decoded)))
      return make_error("the address is denied by the URL scope", ErrorCode::not_allowed);
  }
  bool refused_for_encoding = false;
  for (const Json& entry : allow) {
    if (!matches_entry(entry, href))
      continue;
    if (encoded && has_path_prefix(entry.at("url").get_ref<const std::string&>())) {
      refused_for_encoding = true;
      continue;
    }
    return href;
  }
  if (refused_for_encoding) {
    return make_error(
        "an address whose path has a percent-encoded \"/\", \"\\\" or \".\" is not allowed "
        "under this URL scope entry",
        ErrorCode::not_allowed);
  }
  return make_error("the address is not allowed by the URL scope", ErrorCode::not_allowed);
}

}  // namespace platform::services::opener
