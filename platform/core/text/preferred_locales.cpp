/*
 * Builds an ordered list of language tags, without duplicates, from four environment variables.
 * The variables are read through a lookup function, so the process's environment and a plain table
 * of values take the same path. Each value is normalised before it is compared with the tags
 * already listed.
 */
#include "platform/core/text/preferred_locales.h"

#include <algorithm>
#include <cstdlib>

namespace platform::text {

namespace {

std::string locale_tag(std::string_view value) {
  value = value.substr(0, value.find_first_of(".@"));
  if (value == "C" || value == "POSIX")
    return {};
  std::string tag(value);
  std::replace(tag.begin(), tag.end(), '-', '_');
  return tag;
}

}  // namespace

EnvironmentLookup process_environment() {
  return [](std::string_view name) -> std::optional<std::string> {
    const char* value = std::getenv(std::string(name).c_str());
    if (!value)
      return std::nullopt;
    return std::string(value);
  };
}

std::vector<std::string> preferred_locales(const EnvironmentLookup& environment) {
  std::vector<std::string> tags;
  auto add = [&](std::string_view value) {
    std::string tag = locale_tag(value);
    // An empty tag names no language; a repeated one keeps its first, more preferred place.
    if (!tag.empty() && std::find(tags.begin(), tags.end(), tag) == tags.end())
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
  // An empty variable counts as unset. The first non-empty one ends the search even if it is "C"
  // and adds nothing.
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    if (auto value = environment(name); value && !value->empty()) {
      add(*value);
      break;
    }
  }
  return tags;
}

}  // namespace platform::text
