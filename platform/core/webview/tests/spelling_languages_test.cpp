/*
 * Runs spelling_languages over a table of environments and installed dictionaries and compares the
 * whole result, order included. The environment is a map read through a lookup function, so the
 * variables of the test process itself play no part.
 */
#include "platform/core/webview/spelling_languages.h"

#include <gtest/gtest.h>

#include <map>

namespace platform::webview {
namespace {

// One row of the table. A variable missing from env is unset, which is not the same as one set to
// an empty text.
struct Case {
  std::map<std::string, std::string> env;
  std::vector<std::string> available;
  std::vector<std::string> expected;
};

TEST(SpellingLanguages, FollowsTheLocaleAsFarAsDictionariesGo) {
  // German stands first, so a fallback to en_US cannot come from merely taking the first
  // dictionary.
  const std::vector<std::string> en_de = {"de_DE", "en_US"};
  const Case cases[] = {
      {{}, en_de, {"en_US"}},
      {{{"LANG", "C.UTF-8"}}, en_de, {"en_US"}},
      {{{"LANG", "POSIX"}}, en_de, {"en_US"}},
      {{{"LANG", "de_DE.UTF-8"}}, en_de, {"de_DE"}},
      {{{"LANG", "de_AT.UTF-8@euro"}}, en_de, {"de_DE"}},  // same language, other country
      {{{"LANGUAGE", "de"}}, en_de, {"de_DE"}},
      {{{"LANGUAGE", "fr:de:en_GB"}, {"LANG", "en_US.UTF-8"}}, en_de, {"de_DE", "en_US"}},
      // LC_ALL before LC_MESSAGES before LANG; only the first that is set counts.
      {{{"LC_ALL", "de_DE.UTF-8"}, {"LC_MESSAGES", "en_US.UTF-8"}}, en_de, {"de_DE"}},
      {{{"LC_MESSAGES", "de_DE"}, {"LANG", "en_US"}}, en_de, {"de_DE"}},
      {{{"LC_ALL", ""}, {"LANG", "de-DE"}}, en_de, {"de_DE"}},
      // A language without a dictionary falls back to English.
      {{{"LANG", "fi_FI.UTF-8"}}, en_de, {"en_US"}},
      {{{"LANG", "fi_FI.UTF-8"}}, {"en_GB"}, {"en_GB"}},
      {{{"LANG", "fi_FI.UTF-8"}}, {}, {"en_US"}},
      {{{"LANGUAGE", "pt_BR:pt"}}, {"pt_BR", "pt_PT"}, {"pt_BR"}},
      {{{"LANGUAGE", "::de::"}}, en_de, {"de_DE"}},
  };
  for (const Case& c : cases) {
    // The rows have no names, so a failure is reported with the variables of its row.
    std::string trace;
    for (auto& [k, v] : c.env)
      trace += k + "=" + v + " ";
    SCOPED_TRACE(trace);
    auto lookup = [&](std::string_view name) -> std::optional<std::string> {
      auto found = c.env.find(std::string(name));
      if (found == c.env.end())
        return std::nullopt;
      // An empty value is handed on as it is; the row with an empty LC_ALL shows that LANG is then
      // used.
      return found->second;
    };
    EXPECT_EQ(spelling_languages(lookup, c.available), c.expected);
  }
}

}  // namespace
}  // namespace platform::webview
