#include "platform/core/access/local_content.h"

#include <gtest/gtest.h>

namespace platform::access {
namespace {

TEST(LocalContent, SameSchemeHostAndPortOrTheContentScheme) {
  auto frontend = url::Url::parse("https://app.example.com/");
  ASSERT_TRUE(frontend.ok());
  const struct {
    const char* address;
    bool local;
  } cases[] = {
      {"https://app.example.com/", true},
      {"https://app.example.com/deep/page?q=1#f", true},
      {"https://app.example.com:443/x", true},  // the default port written out
      {"HTTPS://APP.EXAMPLE.COM/", true},
      {"https://user:pw@app.example.com/", true},
      {"http://app.example.com/", false},
      {"https://app.example.com:8443/", false},
      {"https://sub.app.example.com/", false},
      {"https://app.example.com.evil.example/", false},
      {"https://evil.example/?https://app.example.com/", false},
      {"app://localhost/index.html", true},
      {"data:text/html,<p>hi</p>", false},
      {"about:blank", false},
      {"about:srcdoc", false},
      {"file:///home/user/page.html", false},
      {"not an address", false},
      {"", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(is_local_content(c.address, *frontend), c.local) << c.address;
  }
}

TEST(LocalContent, ACallerNeedsALocalAddressAndTheFrontEndsOwnOrigin) {
  auto frontend = url::Url::parse("https://app.example.com/");
  ASSERT_TRUE(frontend.ok());
  const struct {
    const char* address;
    const char* origin;  // the calling document's, as the engine reports it
    bool local;
  } cases[] = {
      {"https://app.example.com/", "https://app.example.com", true},
      {"https://app.example.com/deep?q=1", "https://app.example.com", true},
      // A sandboxed frame at a site address: its document's origin is opaque.
      {"https://app.example.com/", "null", false},
      // An address on the site with another origin's document, or the other way round.
      {"https://app.example.com/", "https://evil.example", false},
      {"https://evil.example/", "https://app.example.com", false},
      // Documents that inherit the site's origin at addresses that are not the site's.
      {"about:blank", "https://app.example.com", false},
      {"about:srcdoc", "https://app.example.com", false},
      // The content scheme needs the front end's origin too: nothing serves it here.
      {"app://localhost/index.html", "null", false},
      {"app://localhost/index.html", "app://localhost", false},
      {"app://localhost/index.html", "", false},
      {"https://app.example.com/", "", false},
      {"https://app.example.com/", "https://app.example.com/", false},  // not a serialized origin
      {"https://app.example.com/", "HTTPS://APP.EXAMPLE.COM", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(is_local_caller(c.address, c.origin, *frontend), c.local)
        << c.address << " with origin " << c.origin;
  }
}

TEST(LocalContent, AnOpaqueFrontEndHasNoLocalCaller) {
  // "null" is every opaque origin's serialization: it must not match an opaque front end's.
  auto frontend = url::Url::parse("app://localhost/");
  ASSERT_TRUE(frontend.ok());
  EXPECT_FALSE(is_local_caller("app://localhost/", "null", *frontend));
}

TEST(LocalContent, OpaqueFrontEndHasNoLocalContent) {
  auto frontend = url::Url::parse("data:text/html,x");
  ASSERT_TRUE(frontend.ok());
  EXPECT_FALSE(is_local_content("data:text/html,x", *frontend));
}

TEST(LocalContent, LoopbackFrontEndWithPort) {
  auto frontend = url::Url::parse("http://127.0.0.1:18431/");
  ASSERT_TRUE(frontend.ok());
  EXPECT_TRUE(is_local_content("http://127.0.0.1:18431/quick", *frontend));
  EXPECT_FALSE(is_local_content("http://127.0.0.1:18432/", *frontend));
  EXPECT_FALSE(is_local_content("http://localhost:18431/", *frontend));
}

}  // namespace
}  // namespace platform::access
