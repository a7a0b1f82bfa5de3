// is_site_url and the navigation plug-in, as tables of addresses against a site address.

#include "src/navigation_guard.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tessamo {
namespace {

using platform::url::Url;

struct Case {
  const char* url;
  bool on_site;
};

Url parse(const std::string& text) {
  auto url = Url::parse(text);
  EXPECT_TRUE(url.ok()) << text;
  return *url;
}

void check_table(const char* site_text, const std::vector<Case>& cases) {
  const Url site = parse(site_text);
  for (const Case& c : cases) {
    auto url = Url::parse(c.url);
    ASSERT_TRUE(url.ok()) << c.url;
    EXPECT_EQ(is_site_url(*url, site), c.on_site) << c.url << " against " << site_text;
  }
}

TEST(IsSiteUrl, TheHostedSite) {
  check_table("https://app.tessamo.ai/",
              {
                  // The site, with any path, query, fragment or user info.
                  {"https://app.tessamo.ai/", true},
                  {"https://app.tessamo.ai", true},
                  {"https://app.tessamo.ai/reports/2024/12?draft=1#summary", true},
                  {"https://app.tessamo.ai/%2e%2e/x", true},
                  {"https://reader:secret@app.tessamo.ai/", true},
                  {"https://reader@app.tessamo.ai/", true},
                  {"HTTPS://APP.TESSAMO.AI/Reports", true},
                  {"https://App.Tessamo.AI/", true},
                  // The default port written out is the same origin; any other port is not.
                  {"https://app.tessamo.ai:443/", true},
                  {"https://app.tessamo.ai:8443/", false},
                  {"https://app.tessamo.ai:80/", false},
                  // Other schemes on the same host.
                  {"http://app.tessamo.ai/", false},
                  {"wss://app.tessamo.ai/", false},
                  {"ftp://app.tessamo.ai/", false},
                  // Other hosts: sub-domain, parent, look-alikes, the identity provider.
                  {"https://eu.app.tessamo.ai/", false},
                  {"https://tessamo.ai/", false},
                  {"https://app.tessamo.ai./", false},
                  {"https://app.tessamo.ai.evil.example/", false},
                  {"https://app.tessamo.ai@evil.example/", false},
                  {"https://evil.example/?https://app.tessamo.ai/", false},
                  {"https://login.microsoftonline.com/common/oauth2/v2.0/authorize", false},
                  // The development server.
                  {"http://localhost:1420/", false},
                  {"http://127.0.0.1:1420/", false},
                  // about: pages, whatever their name or capitals.
                  {"about:blank", true},
                  {"about:srcdoc", true},
                  {"ABOUT:blank", true},
                  {"about:config", true},
                  // blob: decided by the address in its path.
                  {"blob:https://app.tessamo.ai/5c1d0c5e-3a6b-4c7e-9a43-0f7d2c1e8b11", true},
                  {"blob:https://app.tessamo.ai:443/5c1d0c5e", true},
                  {"blob:https://app.tessamo.ai/x?query#fragment", true},
                  {"BLOB:https://app.tessamo.ai/x", true},
                  {"blob:https://app.tessamo.ai:8443/x", false},
                  {"blob:http://app.tessamo.ai/x", false},
                  {"blob:https://evil.example/5c1d0c5e", false},
                  {"blob:null/5c1d0c5e", false},
                  {"blob:5c1d0c5e", false},
                  // The origin of a blob's address by the same rules, whatever its scheme.
                  {"blob:blob:https://app.tessamo.ai/x", true},
                  {"blob:about:blank", false},
                  // Schemes without an origin of their own.
                  {"data:text/html,<p>report</p>", false},
                  {"file:///home/user/Report.pdf", false},
                  {"javascript:alert(1)", false},
                  {"tessamo://app.tessamo.ai/", false},
              });
}

TEST(IsSiteUrl, TheLocalStandInOverHttp) {
  check_table(
      "http://127.0.0.1:18431/",
      {
          {"http://127.0.0.1:18431/quick", true},
          {"http://127.1:18431/", true},       // IPv4 short form
          {"http://0x7f.0.0.1:18431/", true},  // hexadecimal part
          {"http://2130706433:18431/", true},  // one number
          {"http://127.0.0.1/", false},        // the default port 80
          {"http://127.0.0.2:18431/", false},
          {"http://localhost:18431/", false},           // a name, not the address
          {"http://[::ffff:127.0.0.1]:18431/", false},  // an IPv6 address, even a mapped one
          {"https://127.0.0.1:18431/", false},
          {"blob:http://127.0.0.1:18431/id", true},
          {"blob:http://localhost:18431/id", false},
      });
}

TEST(IsSiteUrl, AnIPv6Site) {
  check_table("https://[2001:db8::1]/", {
                                            {"https://[2001:db8::1]/x", true},
                                            {"https://[2001:DB8:0:0:0:0:0:1]/", true},
                                            {"https://[2001:db8::1]:443/", true},
                                            {"https://[2001:db8::2]/", false},
                                            {"https://[2001:db8::1]:8443/", false},
                                            {"http://[2001:db8::1]/", false},
                                        });
}

TEST(IsSiteUrl, AnInternationalisedSite) {
  // The host in its ASCII form, however it is written.
  check_table("https://bücher.example/",
              {
                  {"https://xn--bcher-kva.example/", true},
                  {"https://BÜCHER.example/", true},
                  {"https://bücher。example/", true},  // ideographic full stop
                  {"https://b%C3%BCcher.example/", true},
                  {"https://bucher.example/", false},
                  {"https://xn--bcher-kva.example.evil/", false},
              });
}

TEST(NavigationPlugin, AnswersIsSiteUrlWhateverTheWebView) {
  const Url site = parse("https://app.tessamo.ai/");
  auto plugin = make_navigation_plugin(site);
  for (const char* label : {"main", "quick", "other"}) {
    platform::WebviewRef view{label, label};
    for (const char* text : {"https://app.tessamo.ai/x", "about:blank", "https://evil.example/",
                             "blob:https://app.tessamo.ai/id", "data:,x"}) {
      Url target = parse(text);
      EXPECT_EQ(plugin->on_navigation(view, target), is_site_url(target, site))
          << text << " in " << label;
    }
  }
  // The plug-in has nothing else to it.
  EXPECT_TRUE(plugin->frame_scripts().empty());
}

}  // namespace
}  // namespace tessamo
