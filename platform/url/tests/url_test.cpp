// Behaviour that the conformance data does not pin down: typed hosts, origins, error texts,
// accessors, and the url-parse tool as a user runs it.

#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "platform/url/url.h"

namespace platform::url {
namespace {

Url must_parse(std::string_view input) {
  auto url = Url::parse(input);
  EXPECT_TRUE(url.ok()) << input << ": " << url.error().message;
  return std::move(url).value();
}

TEST(UrlHost, HostsAreTypedAndEqualOnlyByKindAndValue) {
  struct Case {
    const char* url;
    HostKind kind;
  };
  const Case cases[] = {
      {"https://Example.COM/", HostKind::kDomain}, {"https://0x7f.1/", HostKind::kIPv4},
      {"https://[0:0::1]/", HostKind::kIPv6},      {"git://Host.example/x", HostKind::kOpaque},
      {"file:///etc/hosts", HostKind::kEmpty},     {"sc://", HostKind::kEmpty},
  };
  for (const auto& c : cases) {
    const auto host = must_parse(c.url).typed_host();
    ASSERT_TRUE(host.has_value()) << c.url;
    EXPECT_EQ(host->kind(), c.kind) << c.url;
  }
  const auto v4 = must_parse("http://0x7f.1/").typed_host();
  EXPECT_EQ(v4->ipv4_address(), 0x7f000001u);
  EXPECT_EQ(v4->serialize(), "127.0.0.1");
  EXPECT_EQ(v4, must_parse("http://127.0.0.1/").typed_host());
  const auto v6 = must_parse("http://[::ffff:1.2.3.4]/").typed_host();
  EXPECT_EQ(v6->ipv6_pieces()[5], 0xffff);
  EXPECT_EQ(v6->ipv6_pieces()[6], 0x0102);
  EXPECT_EQ(v6->serialize(), "[::ffff:102:304]");
  // The same text as a domain and as an opaque host are different hosts.
  EXPECT_FALSE(Host::domain("example.com") == Host::opaque("example.com"));
  EXPECT_FALSE(must_parse("sc:no-host").typed_host().has_value());
}

TEST(UrlOrigin, TupleOriginsCompareBySchemeHostAndPort) {
  const auto a = must_parse("https://example.com/a?x#y").origin();
  EXPECT_FALSE(a.is_opaque());
  EXPECT_EQ(a.serialize(), "https://example.com");
  EXPECT_EQ(a, must_parse("https://EXAMPLE.com:443/other").origin());
  EXPECT_FALSE(a == must_parse("http://example.com/").origin());
  EXPECT_FALSE(a == must_parse("https://example.com:8443/").origin());
  EXPECT_FALSE(a == must_parse("https://www.example.com/").origin());
  EXPECT_EQ(must_parse("https://example.com:8443/").origin().serialize(),
            "https://example.com:8443");
  EXPECT_EQ(must_parse("ws://[::1]:81/").origin().serialize(), "ws://[::1]:81");
}

TEST(UrlOrigin, OpaqueOriginsEqualNothing) {
  for (const char* input : {"file:///tmp/x", "data:text/plain,hi", "about:blank", "sc://host/",
                            "blob:ftp://example.com/x", "blob:not a url"}) {
    const Origin o = must_parse(input).origin();
    EXPECT_TRUE(o.is_opaque()) << input;
    EXPECT_EQ(o.serialize(), "null") << input;
    const Origin copy = o;
    EXPECT_FALSE(o == copy) << input;
    EXPECT_FALSE(o == o) << input;
  }
}

TEST(UrlOrigin, BlobTakesTheOriginOfItsInnerUrl) {
  const auto blob = must_parse("blob:https://app.example:8443/6f1c-uuid");
  EXPECT_EQ(blob.origin().serialize(), "https://app.example:8443");
  EXPECT_EQ(blob.origin(), must_parse("https://app.example:8443/").origin());
  EXPECT_TRUE(blob.has_opaque_path());
}

TEST(UrlErrors, FailuresSayWhatIsWrong) {
  struct Case {
    const char* input;
    const char* error;
  };
  const Case cases[] = {
      {"https://", "invalid URL: empty host"},
      {"https://:443/", "invalid URL: empty host"},
      {"https://user@/", "invalid URL: credentials without a host"},
      {"https://example.com:80a/", "invalid URL: port is not a number"},
      {"https://example.com:65536/", "invalid URL: port out of range"},
      {"/relative", "invalid URL: relative URL without a base"},
      {"https://[::1/", "invalid URL: unclosed IPv6 address"},
      {"https://[1:2:3]/", "invalid URL: invalid IPv6 address"},
      {"https://1.2.3.256/", "invalid URL: invalid IPv4 address"},
      {"sc://a b/", "invalid URL: forbidden code point in host"},
      {"https://a%25b/", "invalid URL: forbidden code point in domain"},
      {"https://\xE2\x80\x8D.example/", "invalid URL: domain rejected by IDNA processing"},
      {"https://%FF.example/", "invalid URL: host is not valid UTF-8 after percent-decoding"},
  };
  for (const auto& c : cases) {
    const auto url = Url::parse(c.input);
    ASSERT_FALSE(url.ok()) << c.input << " parsed as " << url->href();
    EXPECT_EQ(url.error().message, c.error) << c.input;
  }
  const auto opaque_base = must_parse("mailto:someone@example.com");
  const auto url = Url::parse("other", opaque_base);
  ASSERT_FALSE(url.ok());
  EXPECT_EQ(url.error().message, "invalid URL: relative URL against a base with an opaque path");
}

TEST(UrlResolve, RelativeReferencesAgainstABase) {
  const auto dir = must_parse("https://site.example/app/");
  const auto file = must_parse("https://site.example/app/index.html?q#f");
  struct Case {
    const Url* base;
    const char* input;
    const char* href;
  };
  const Case cases[] = {
      // A base path ending in "/" keeps its last segment; one without loses it.
      {&dir, "quick", "https://site.example/app/quick"},
      {&file, "quick", "https://site.example/app/quick"},
      {&file, "../up", "https://site.example/up"},
      {&file, "/root", "https://site.example/root"},
      {&file, "?other", "https://site.example/app/index.html?other"},
      {&file, "#frag", "https://site.example/app/index.html?q#frag"},
      {&file, "", "https://site.example/app/index.html?q"},
      {&file, "//other.example/x", "https://other.example/x"},
      {&file, "http:rel", "http://rel/"},
      {&file, "https:rel", "https://site.example/app/rel"},
  };
  for (const auto& c : cases) {
    const auto url = Url::parse(c.input, *c.base);
    ASSERT_TRUE(url.ok()) << c.input << ": " << url.error().message;
    EXPECT_EQ(url->href(), c.href) << c.input;
  }
}

TEST(UrlAccessors, ComponentsOfAFullUrl) {
  const auto url = must_parse("HTTPS://us%20er:p@ss@Example.com:8443/a/./b/../c?x=1#top");
  EXPECT_EQ(url.href(), "https://us%20er:p%40ss@example.com:8443/a/c?x=1#top");
  EXPECT_EQ(url.scheme(), "https");
  EXPECT_TRUE(url.is_special());
  EXPECT_EQ(url.username(), "us%20er");
  EXPECT_EQ(url.password(), "p%40ss");
  EXPECT_EQ(url.port_number(), 8443);
  EXPECT_EQ(url.query(), "x=1");
  EXPECT_EQ(url.fragment(), "top");
  EXPECT_EQ(url.href_without_fragment(), "https://us%20er:p%40ss@example.com:8443/a/c?x=1");
  EXPECT_FALSE(url.has_opaque_path());

  // An explicit default port is no port at all.
  EXPECT_EQ(must_parse("https://example.com:443/").port_number(), std::nullopt);
  // Empty query and fragment are present but read as "" through search() and hash().
  const auto empty = must_parse("https://example.com/?#");
  EXPECT_EQ(empty.query(), "");
  EXPECT_EQ(empty.search(), "");
  EXPECT_EQ(empty.fragment(), "");
  EXPECT_EQ(empty.hash(), "");
  EXPECT_EQ(empty.href(), "https://example.com/?#");
  EXPECT_EQ(must_parse("https://example.com/").query(), std::nullopt);
}

TEST(UrlInput, IllFormedUtf8BecomesReplacementCharacters) {
  const std::string input = "https://example.com/\xFF\xC3?\xED\xA0\x80";
  EXPECT_EQ(must_parse(input).href(),
            "https://example.com/%EF%BF%BD%EF%BF%BD?%EF%BF%BD%EF%BF%BD%EF%BF%BD");
}

// The url-parse tool, run as a user runs it.
class UrlParseTool : public ::testing::Test {
 protected:
  std::vector<nlohmann::json> run(const std::string& args, const std::string& stdin_text) {
    // Named for this process: the sanitizer build runs the same test at the same time.
    const std::string stem = ::testing::TempDir() + "url_parse_" + std::to_string(::getpid());
    const std::string in_path = stem + "_in.txt";
    const std::string out_path = stem + "_out.txt";
    std::ofstream(in_path, std::ios::binary) << stdin_text;
    std::string command = std::string("\"") + URL_PARSE_TOOL + "\" " + args + " < \"" + in_path +
                          "\" > \"" + out_path + "\"";
#ifdef _WIN32
    // cmd /c drops the first and the last quote of a line that holds more than two.
    command = "\"" + command + "\"";
#endif
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    std::ifstream out(out_path);
    std::vector<nlohmann::json> lines;
    std::string line;
    while (std::getline(out, line))
      lines.push_back(nlohmann::json::parse(line));
    std::remove(in_path.c_str());
    std::remove(out_path.c_str());
    return lines;
  }
};

TEST_F(UrlParseTool, PrintsOneObjectPerLine) {
  const auto lines =
      run("", "https://Example.com:8080/p?q#h\nquick\thttps://site.example/app/\n/x\n");
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0]["href"], "https://example.com:8080/p?q#h");
  EXPECT_EQ(lines[0]["origin"], "https://example.com:8080");
  EXPECT_EQ(lines[0]["host"], "example.com:8080");
  EXPECT_EQ(lines[0]["port"], "8080");
  EXPECT_EQ(lines[0]["search"], "?q");
  EXPECT_EQ(lines[1]["href"], "https://site.example/app/quick");
  EXPECT_EQ(lines[2]["failure"], true);
  EXPECT_EQ(lines[2]["error"], "invalid URL: relative URL without a base");
}

TEST_F(UrlParseTool, JsonLinesCarryAnyText) {
  const auto lines = run("--json",
                         "{\"input\": \"ht\\ttp://a\\nb/\\ud800\"}\n"
                         "{\"input\": \"x\", \"base\": \"nope\"}\n"
                         "{\"input\": \"#f\", \"base\": \"sc:opaque\"}\n");
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0]["href"], "http://ab/%EF%BF%BD");
  EXPECT_EQ(lines[1]["failure"], true);
  EXPECT_EQ(lines[2]["href"], "sc:opaque#f");
}

}  // namespace
}  // namespace platform::url
