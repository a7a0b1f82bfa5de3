/*
 * Runs preferred_locales on small tables of variables in place of the process's environment, so
 * the results do not depend on the machine.
 */
#include "platform/core/text/preferred_locales.h"

#include <gtest/gtest.h>

#include <map>

namespace platform::text {
namespace {

// The lookup keeps its own copy of the map and so outlives the argument.
EnvironmentLookup from(std::map<std::string, std::string> values) {
  return [values](std::string_view name) -> std::optional<std::string> {
    auto found = values.find(std::string(name));
    if (found == values.end())
      return std::nullopt;
    return found->second;
  };
}

TEST(PreferredLocales, LanguageFirstThenTheFirstOfTheLocaleVariablesThatIsSet) {
  using Tags = std::vector<std::string>;
  // An empty LC_ALL falls through to LC_MESSAGES. In the case with "de:de_DE", LANG is cut to
  // "de", which LANGUAGE has already given, so it adds nothing.
  struct Case {
    std::map<std::string, std::string> environment;
    Tags expected;
  } cases[] = {
      {{{"LANGUAGE", "de"}}, {"de"}},
      {{{"LANGUAGE", "fr_CA:fr:de"}, {"LANG", "en_US.UTF-8"}}, {"fr_CA", "fr", "de", "en_US"}},
      {{{"LC_ALL", "de_DE.UTF-8@euro"}, {"LC_MESSAGES", "fr_FR"}}, {"de_DE"}},
      {{{"LC_ALL", ""}, {"LC_MESSAGES", "fr-FR"}, {"LANG", "de_DE"}}, {"fr_FR"}},
      {{{"LANG", "C.UTF-8"}}, {}},
      {{{"LANGUAGE", "::POSIX:"}, {"LANG", "C"}}, {}},
      {{{"LANGUAGE", "de:de_DE"}, {"LANG", "de.UTF-8"}}, {"de", "de_DE"}},
      {{}, {}},
  };
  for (const Case& c : cases) {
    std::string shown;
    for (const auto& [k, v] : c.environment)
      shown += k + "=" + v + " ";
    EXPECT_EQ(preferred_locales(from(c.environment)), c.expected) << shown;
  }
}

}  // namespace
}  // namespace platform::text
