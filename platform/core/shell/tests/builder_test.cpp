/*
 * Tests how Builder keeps its plug-ins: one per name, in the order of first registration, with
 * reserved names refused.
 */
#include <gtest/gtest.h>

#include "platform/core/builder.h"

namespace platform {
namespace {

// The tag tells apart plug-ins registered under the same name.
struct Named : Plugin {
  explicit Named(int t) : tag(t) {}
  int tag;
};

TEST(Builder, ALaterRegistrationReplacesTheEarlierInItsPlace) {
  Builder builder;
  ASSERT_TRUE(builder.plugin("oauth", std::make_unique<Named>(1)).ok());
  ASSERT_TRUE(builder.plugin("opener", std::make_unique<Named>(2)).ok());
  ASSERT_TRUE(builder.plugin("oauth", std::make_unique<Named>(3)).ok());
  // Three registrations leave two entries: the second "oauth" takes over slot 0 with tag 3, and
  // "opener" stays in slot 1.
  ASSERT_EQ(builder.plugins().size(), 2u);
  EXPECT_EQ(builder.plugins()[0].name, "oauth");
  EXPECT_EQ(static_cast<Named*>(builder.plugins()[0].plugin.get())->tag, 3);
  EXPECT_EQ(builder.plugins()[1].name, "opener");
}

TEST(Builder, RefusesThePlatformsOwnNames) {
  Builder builder;
  for (const char* name : {"window", "event", "app", "core", ""}) {
    EXPECT_FALSE(builder.plugin(name, std::make_unique<Named>(0)).ok()) << name;
  }
  EXPECT_TRUE(builder.plugin("navigation", std::make_unique<Named>(0)).ok());
  // Just "navigation" is there, so the refused names left no entries behind.
  EXPECT_TRUE(builder.plugins().size() == 1);
}

}  // namespace
}  // namespace platform
