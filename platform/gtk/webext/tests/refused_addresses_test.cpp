#include "platform/gtk/webext/refused_addresses.h"

#include <gtest/gtest.h>

namespace platform::gtk::webext {
namespace {

TEST(StopsAtTopLevel, FollowsWhatTheEngineSaysTheRequestIsFor) {
  struct Case {
    const char* uri;
    const char* dest;
    bool stops;
  };
  const Case cases[] = {
      {"https://other.example/", "document", true},
      {"https://other.example/", "iframe", false},
      {"https://other.example/", "frame", false},
      {"https://other.example/", "object", false},
      {"https://other.example/pic.png", "image", false},
      // No word from the engine: a request over the network does not leave.
      {"https://other.example/", nullptr, true},
      {"HTTP://other.example/", "", true},
      // Local schemes send nothing anywhere; the response check stops them at the top level.
      {"data:text/html,x", nullptr, false},
      {"blob:https://other.example/1", nullptr, false},
      // Values are the engine's own tokens, compared exactly.
      {"https://other.example/", "Document", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(stops_at_top_level(c.uri, c.dest), c.stops)
        << c.uri << " dest=" << (c.dest ? c.dest : "(none)");
}

TEST(RefusedAddresses, KnowsAnAddressWhateverItsFragment) {
  RefusedAddresses refused;
  refused.add("https://other.example/pay?x=1#top");
  EXPECT_TRUE(refused.contains("https://other.example/pay?x=1"));
  EXPECT_TRUE(refused.contains("https://other.example/pay?x=1#elsewhere"));
  EXPECT_FALSE(refused.contains("https://other.example/pay?x=2"));
  EXPECT_FALSE(refused.contains("https://other.example/pay"));
}

TEST(RefusedAddresses, ForgetsTheOldestBeyondItsCapacity) {
  RefusedAddresses refused(2);
  refused.add("https://a.example/");
  refused.add("https://b.example/");
  refused.add("https://a.example/");  // already known: not added twice
  refused.add("https://c.example/");
  EXPECT_FALSE(refused.contains("https://a.example/"));
  EXPECT_TRUE(refused.contains("https://b.example/"));
  EXPECT_TRUE(refused.contains("https://c.example/"));
}

}  // namespace
}  // namespace platform::gtk::webext
