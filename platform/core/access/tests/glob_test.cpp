#include "platform/core/access/glob.h"

#include <gtest/gtest.h>

#include <string>

namespace platform::access {
namespace {

struct MatchCase {
  const char* pattern;
  const char* text;
  bool matches;
};

class GlobMatch : public testing::TestWithParam<MatchCase> {};

TEST_P(GlobMatch, MatchesWholeText) {
  const MatchCase& c = GetParam();
  auto glob = Glob::compile(c.pattern);
  ASSERT_TRUE(glob.ok()) << glob.error().message;
  EXPECT_EQ(glob->matches(c.text), c.matches) << c.pattern << " vs " << c.text;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, GlobMatch,
    testing::Values(
        // A label without wildcards matches only itself, case-sensitively and as a whole.
        MatchCase{"main", "main", true}, MatchCase{"main", "Main", false},
        MatchCase{"main", "main2", false}, MatchCase{"main", "xmain", false},
        MatchCase{"main", "", false}, MatchCase{"", "", true}, MatchCase{"", "a", false},
        // "*" takes any run, "/" included, and may be empty.
        MatchCase{"*", "", true}, MatchCase{"*", "anything/at/all", true},
        MatchCase{"win-*", "win-", true}, MatchCase{"win-*", "win-2", true},
        MatchCase{"win-*", "win", false}, MatchCase{"a*b*c", "abc", true},
        MatchCase{"a*b*c", "aXXbYYc", true}, MatchCase{"a*b*c", "aXXbYY", false},
        MatchCase{"a**b", "aqqb", true},
        MatchCase{"https://www.linkedin.com/in/*", "https://www.linkedin.com/in/jane/x?y", true},
        MatchCase{"https://www.linkedin.com/in/*", "https://www.linkedin.com/jobs/", false},
        MatchCase{"https://www.linkedin.com/in/*", "https://www.linkedin.com/in", false},
        MatchCase{"https://doi.org/*", "https://doi.org.evil.example/", false},
        // "?" is exactly one character, a code point and not a byte.
        MatchCase{"?", "a", true}, MatchCase{"?", "", false}, MatchCase{"?", "ab", false},
        MatchCase{"?", "\xc3\xa9", true}, MatchCase{"caf?", "caf\xc3\xa9", true},
        // Classes, ranges, negation, a leading "]" and escapes.
        MatchCase{"[abc]", "b", true}, MatchCase{"[abc]", "d", false},
        MatchCase{"w[0-9]", "w7", true}, MatchCase{"w[0-9]", "wx", false},
        MatchCase{"w[!0-9]", "wx", true}, MatchCase{"w[^0-9]", "w7", false},
        MatchCase{"[]]", "]", true}, MatchCase{"[a-]", "-", true}, MatchCase{"\\*", "*", true},
        MatchCase{"\\*", "x", false}, MatchCase{"a\\?", "a?", true}, MatchCase{"a\\?", "ab", false},
        // A stray byte in the text is still covered by wildcards but never by a literal.
        MatchCase{"a*", "a\xff", true}, MatchCase{"a?", "a\xff", true},
        MatchCase{"a\xc3\xbf", "a\xff", false}));

TEST(Glob, ManyStarsStayFast) {
  // Naive backtracking takes exponential time on this; a run of 20000 characters must finish.
  auto glob = Glob::compile("*a*a*a*a*a*a*a*a*b");
  ASSERT_TRUE(glob.ok());
  EXPECT_FALSE(glob->matches(std::string(20000, 'a')));
  EXPECT_TRUE(glob->matches(std::string(20000, 'a') + "b"));
}

TEST(Glob, BadPatternsAreErrorsThatNameThePattern) {
  for (const char* pattern :
       {"[", "main[", "[abc", "[]", "[!]", "x\\", "[z-a]", "[a\\", "ma\xffin", "\xc3"}) {
    auto glob = Glob::compile(pattern);
    ASSERT_FALSE(glob.ok()) << pattern;
    EXPECT_NE(glob.error().message.find(std::string("\"") + pattern + "\""), std::string::npos)
        << glob.error().message;
  }
}

TEST(Glob, KeepsItsTextAndKnowsWhetherItHasWildcards) {
  auto plain = Glob::compile("main");
  auto wild = Glob::compile("m?in");
  ASSERT_TRUE(plain.ok() && wild.ok());
  EXPECT_EQ(plain->text(), "main");
  EXPECT_FALSE(plain->has_wildcards());
  EXPECT_TRUE(wild->has_wildcards());
}

}  // namespace
}  // namespace platform::access
