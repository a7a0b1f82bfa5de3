/*
 * Turns the user's locale preferences into dictionary tags: each preferred tag is matched against
 * the installed ones, and the matches are collected in order of preference. When nothing matches,
 * English goes through the same matching, so the result is never empty.
 */
#include "platform/core/webview/spelling_languages.h"

#include <algorithm>

#include "platform/core/text/preferred_locales.h"

namespace platform::webview {

namespace {

// Without an underscore find gives npos and substr keeps the whole tag, so "de" stays "de".
std::string language_of(std::string_view tag) {
  return std::string(tag.substr(0, tag.find('_')));
}

std::optional<std::string> match(const std::string& tag,
                                 const std::vector<std::string>& available) {
  auto has = [&](const std::string& t) {
    return std::find(available.begin(), available.end(), t) != available.end();
  };
  if (has(tag))
    return tag;
  std::string language = language_of(tag);
  if (has(language))
    return language;
  for (const std::string& a : available)
    if (language_of(a) == language)
      return a;
  return std::nullopt;
}

}  // namespace

std::vector<std::string> spelling_languages(const EnvironmentLookup& environment,
                                            const std::vector<std::string>& available) {
  std::vector<std::string> chosen;
  for (const std::string& tag : text::preferred_locales(environment)) {
    auto found = match(tag, available);
    // Two preferences can end at one dictionary, as de_AT and de_DE do when only de_DE is
    // installed; it is listed once.
    if (found && std::find(chosen.begin(), chosen.end(), *found) == chosen.end())
      chosen.push_back(*found);
  }
  if (chosen.empty())
    chosen.push_back(match("en_US", available).value_or("en_US"));
  return chosen;
}

}  // namespace platform::webview
