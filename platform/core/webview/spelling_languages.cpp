#include "platform/core/webview/spelling_languages.h"

#include <algorithm>

namespace platform::webview {

namespace {

// "de_DE.UTF-8@euro" -> "de_DE"; "de-DE" -> "de_DE"; "C", "POSIX" -> "".
std::string locale_tag(std::string_view value) {
  value = value.substr(0, value.find_first_of(".@"));
  if (value == "C" || value == "POSIX")
    return {};
  std::string tag(value);
  std::replace(tag.begin(), tag.end(), '-', '_');
  return tag;
}

std::string language_of(std::string_view tag) {
  return std::string(tag.substr(0, tag.find('_')));
}

std::vector<std::string> wanted_tags(const EnvironmentLookup& environment) {
  std::vector<std::string> tags;
  auto add = [&](std::string_view value) {
    std::string tag = locale_tag(value);
    if (!tag.empty())
      tags.push_back(std::move(tag));
  };
  if (auto list = environment("LANGUAGE")) {
    std::string_view rest = *list;
    while (!rest.empty()) {
      size_t colon = rest.find(':');
      add(rest.substr(0, colon));
      rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
    }
  }
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    if (auto value = environment(name); value && !value->empty()) {
      add(*value);
      break;
    }
  }
  return tags;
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
  for (const std::string& tag : wanted_tags(environment)) {
    auto found = match(tag, available);
    if (found && std::find(chosen.begin(), chosen.end(), *found) == chosen.end())
      chosen.push_back(*found);
  }
  if (chosen.empty())
    chosen.push_back(match("en_US", available).value_or("en_US"));
  return chosen;
}

}  // namespace platform::webview
