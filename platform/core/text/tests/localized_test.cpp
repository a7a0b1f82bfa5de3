// The platform's catalogues as the build tree has them, looked up the way a program does.
#include "platform/core/text/localized.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>

#include "platform/core/text/fill.h"

namespace platform::text {
namespace {

// The languages are chosen once per process, as at a program's start; each test names its own.
void choose(std::map<std::string, std::string> environment) {
  use_preferred_languages([environment](std::string_view name) -> std::optional<std::string> {
    auto found = environment.find(std::string(name));
    if (found == environment.end())
      return std::nullopt;
    return found->second;
  });
  bind_catalogues(kPlatformDomain);
}

std::string count(unsigned n) {
  return fill(platform_text_n("{count} match", "{count} matches", n),
              {{"count", std::to_string(n)}});
}

TEST(Localized, GermanAndFrenchFromTheEnvironmentWithoutAGeneratedLocale) {
  // Neither locale is generated on a bare system: only C.UTF-8 is; the catalogues still apply.
  choose({{"LANGUAGE", "de"}, {"LANG", "C"}});
  EXPECT_EQ(platform_text("No matches"), "Keine Treffer");
  EXPECT_EQ(platform_text("Retry"), "Erneut versuchen");

  choose({{"LC_ALL", "fr_FR.UTF-8"}});
  EXPECT_EQ(platform_text("No matches"), "Aucun résultat");

  choose({{"LANGUAGE", "xx:de"}});  // no catalogue for the first: the next one
  EXPECT_EQ(platform_text("Retry"), "Erneut versuchen");
}

TEST(Localized, PluralFormsFollowEachLanguagesRule) {
  struct Case {
    const char* language;
    unsigned n;
    const char* expected;
  } cases[] = {
      {"en", 1, "1 match"},     {"en", 2, "2 matches"},
      {"de", 1, "1 Treffer"},   {"de", 7, "7 Treffer"},
      {"fr", 1, "1 résultat"},  {"fr", 0, "0 résultat"},  // French: 0 and 1 are singular
      {"fr", 2, "2 résultats"},
  };
  for (const Case& c : cases) {
    choose({{"LANGUAGE", c.language}, {"LANG", "C.UTF-8"}});
    EXPECT_EQ(count(c.n), c.expected) << c.language << " " << c.n;
  }
}

TEST(Localized, EnglishWhenNoLanguageIsNamedOrNoneIsTranslated) {
  for (const char* language : {"", "C", "POSIX", "xx_YY"}) {
    unsetenv("LANGUAGE");
    choose({{"LANG", language}});
    EXPECT_EQ(platform_text("No matches"), "No matches") << language;
  }
}

}  // namespace
}  // namespace platform::text
