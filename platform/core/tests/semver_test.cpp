/*
 * Tests SemVer::parse() on short and full versions, on the way back through to_string(), and on
 * malformed text.
 */
#include <gtest/gtest.h>

#include "platform/core/config.h"

namespace platform {
namespace {

TEST(SemVer, ParsesTheParts) {
  auto v = SemVer::parse("0.1.0");
  ASSERT_TRUE(v.ok());
  EXPECT_EQ(v->major, 0u);
  EXPECT_EQ(v->minor, 1u);
  EXPECT_EQ(v->patch, 0u);
  EXPECT_TRUE(v->pre.empty());
  EXPECT_TRUE(v->build.empty());

  auto full = SemVer::parse("1.22.333-rc.1+build.7");
  ASSERT_TRUE(full.ok());
  EXPECT_EQ(full->pre, "rc.1");
  EXPECT_EQ(full->build, "build.7");
  EXPECT_EQ(full->to_string(), "1.22.333-rc.1+build.7");
}

TEST(SemVer, RejectsWhatIsNotAVersion) {
  // Covers missing and surplus numbers, leading zeros, empty parts and stray letters. The last one
  // has well-formed digits but exceeds the 64-bit maximum, 18446744073709551615.
  for (const char* bad : {"", "1", "1.2", "1.2.3.4", "01.2.3", "1.2.x", "1.2.3-", "1.2.3+",
                          "1.2.3-01", "1..3", "v1.2.3", "1.2.3-a..b", "99999999999999999999.0.0"}) {
    EXPECT_FALSE(SemVer::parse(bad).ok()) << bad;
  }
}

}  // namespace
}  // namespace platform
