/*
 * Checks that fill replaces placeholders by name rather than by position, as often as they occur,
 * and leaves unknown names and a lone brace in the text as they are.
 */
#include "platform/core/text/fill.h"

#include <gtest/gtest.h>

namespace platform::text {
namespace {

TEST(Fill, ReplacesNamedPlaceholdersWhereverTheTranslationPutsThem) {
  struct Case {
    const char* text;
    const char* expected;
  } cases[] = {
      {"{a} then {b}", "1 then 2"},
      {"{b} before {a}", "2 before 1"},
      {"{a}{a}", "11"},
      {"{unknown} stays", "{unknown} stays"},
      {"an open { brace", "an open { brace"},
      {"", ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(fill(c.text, {{"a", "1"}, {"b", "2"}}), c.expected) << c.text;
  // A value is not read for placeholders again.
  EXPECT_EQ(fill("{a}", {{"a", "{b}"}, {"b", "no"}}), "{b}");
}

}  // namespace
}  // namespace platform::text
