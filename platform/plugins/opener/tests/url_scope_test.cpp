// The opener's URL scope as a table: addresses that each granted pattern admits, and the ways a
// text match could be talked into opening another place.

#include "platform/plugins/opener/url_scope.h"

#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "platform/url/url.h"

namespace platform::plugins::opener {
namespace {

// A pattern, a text and whether the pattern covers the text from its first to its last character.
struct GlobCase {
  std::string pattern;
  std::string text;
  bool matches;
};

// "*" stands for any run of characters, the empty run included, and the rest must match literally.
// With "a*b*c", "abbbc" matches, but "aXbYcZ" does not, as nothing covers the final "Z". The last
// case has many stars and no "b" in the text: a matcher that tried every way to split the sixty
// letters among the stars would take far too long to reach its "no".
TEST(UrlScopeGlob, StarIsTheOnlyWildcard) {
  const GlobCase cases[] = {
      {"https://a.example/*", "https://a.example/", true},
      {"https://a.example/*", "https://a.example/x/y?z#w", true},
      {"https://a.example/*", "https://a.example", false},
      {"https://a.example/in/*", "https://a.example/in/", true},
      {"https://a.example/in/*", "https://a.example/in", false},
      {"https://a.example/in/*", "https://a.example/inx/", false},
      {"https://a.example/page", "https://a.example/page", true},
      {"https://a.example/page", "https://a.example/page?", false},
      {"https://a.example/page", "https://a.example/pag", false},
      {"https://a.example/p?x=1", "https://a.example/pXx=1", false},  // "?" is literal
      {"https://a.example/[ab]", "https://a.example/a", false},       // so are brackets
      {"*", "", true},
      {"", "", true},
      {"", "x", false},
      {"a*b*c", "abbbc", true},
      {"a*b*c", "aXbYcZ", false},
      {"*a*a*a*a*a*b", std::string(60, 'a'), false},
  };
  for (const GlobCase& c : cases) {
    EXPECT_EQ(glob_matches(c.pattern, c.text), c.matches) << c.pattern << " ~ " << c.text;
  }
}

// Wraps each pattern as an object with a `url` key, the form that scope entries have in a grant.
std::vector<Json> entries(std::initializer_list<const char*> patterns) {
  std::vector<Json> list;
  for (const char* pattern : patterns)
    list.push_back({{"url", pattern}});
  return list;
}

// The shape of the shell's grant: fifteen patterns, scheme https, a host and a path pattern.
// The product's own hosts (entries 1, 2 and 4) are stand-ins here; the installed grant itself
// is checked below.
const std::vector<Json>& granted() {
  static const std::vector<Json> list = entries({
      "https://auth.product.example/*",
      "https://tenant.eu.auth0.com/*",
      "https://www.linkedin.com/in/*",
      "https://www.product.example/specialists/*",
      "https://platform.openai.com/settings/organization/billing/overview",
      "https://platform.claude.com/settings/billing",
      "https://doi.org/*",
      "https://www.rcpath.org/resourceLibrary/*",
      "https://www.iccr-cancer.org/wp-content/uploads/*",
      "https://publications.iarc.who.int/*",
      "https://checkout.stripe.com/*",
      "https://billing.stripe.com/*",
      "https://invoice.stripe.com/i/*",
      "https://pay.stripe.com/invoice/*",
      "https://connect.stripe.com/*",
  });
  return list;
}

// Checks one address and returns the serialized form to open, or the reason for the refusal. The
// defaults are the full grant, no deny list and no named program. Temporary lists may be passed,
// because they last until the call is over and the result holds its own string.
Result<std::string> check(std::string_view url, bool names_program = false,
                          const std::vector<Json>& allow = granted(),
                          const std::vector<Json>& deny = {}) {
  return check_url_scope({url, names_program}, allow, deny);
}

// Addresses already written in serialized form, at least one for each granted pattern.
class GrantedAddresses : public ::testing::TestWithParam<const char*> {};

TEST_P(GrantedAddresses, AreAllowedAsWritten) {
  const Result<std::string> opened = check(GetParam());
  ASSERT_TRUE(opened.ok()) << opened.error().message;
  // Beyond being admitted, the address must come back unchanged: serializing must not decode or
  // re-encode escapes such as the "%3A%2F%2F" inside a query.
  EXPECT_EQ(*opened, GetParam());
}

// On the look-alikes: "@" after the first "/" is an ordinary path character and no user info.
// "%252F" is an encoded "%" followed by "2F"; decoded once it gives the text "%2F" and not a
// separator, so it is admitted even below the prefix "/in/". A real "%2F" is admitted only where
// the pattern covers the whole host.
INSTANTIATE_TEST_SUITE_P(
    EachEntry, GrantedAddresses,
    ::testing::Values(
        "https://auth.product.example/authorize?client_id=a&redirect_uri=http%3A%2F%2F127.0.0.1%"
        "3A4000%2F&state=x",
        "https://tenant.eu.auth0.com/u/login?state=abc",
        "https://www.linkedin.com/in/jane-doe-123/",
        "https://www.product.example/specialists/lung/dr-x",
        "https://platform.openai.com/settings/organization/billing/overview",
        "https://platform.claude.com/settings/billing",
        "https://doi.org/10.1016/j.jtho.2020.01.001",
        "https://www.rcpath.org/resourceLibrary/dataset-for-lung-cancer.html",
        "https://www.iccr-cancer.org/wp-content/uploads/2020/11/lung.pdf",
        "https://publications.iarc.who.int/592",
        "https://checkout.stripe.com/c/pay/cs_test_a1#fidkdWxOYHwnPyd1blpxYHZxWjA0",
        "https://billing.stripe.com/p/session/test_123",
        "https://invoice.stripe.com/i/acct_1/test_2?s=ap",
        "https://pay.stripe.com/invoice/acct_1/test_3/pdf",
        "https://connect.stripe.com/setup/e/acct_1/abc",
        // Harmless look-alikes of tricks: the host is still the granted one.
        "https://www.linkedin.com/in/x@evil.example/", "https://doi.org/https://evil.example/",
        "https://doi.org/%252F", "https://www.linkedin.com/in/a%252Fb",
        // Under a whole host an encoded separator has no prefix to escape from.
        "https://doi.org/10.1000/a%2Fb", "https://doi.org/%2F..%2F..%2Fx",
        "https://doi.org/10.1/x%5Cy%2e"));

// What a page writes and what is checked and opened: the serialized form, which is what a
// browser would have gone to.
struct Serialized {
  // Becomes part of the test's name, so it must be unique in its list and made of letters, digits
  // and underscores.
  const char* name;
  std::string written;
  std::string opened;
};

// Pairs of an address as written and the form it must be opened in.
class SerializedAddresses : public ::testing::TestWithParam<Serialized> {};

// Had the check looked at one spelling and the launcher been given another, the two could mean
// different places. Comparing the returned text pins both to the same form.
TEST_P(SerializedAddresses, AreCheckedAndOpenedInSerializedForm) {
  const Result<std::string> opened = check(GetParam().written);
  ASSERT_TRUE(opened.ok()) << GetParam().written << ": " << opened.error().message;
  EXPECT_EQ(*opened, GetParam().opened);
}

// The parser does the rewriting. It lower-cases the scheme and host, drops port 443 as the default
// for https, removes tabs and line breaks, trims the leading space, and maps full-width letters
// and the ideographic full stop to ASCII. In these schemes "\" counts as "/", so in
// backslash_before_at it ends the host, and "@evil.example" becomes path. Dot segments are
// resolved before the match: "/in/a/../b" is checked as "/in/b", still below its prefix.
INSTANTIATE_TEST_SUITE_P(
    All, SerializedAddresses,
    ::testing::Values(
        // SICI identifiers in DOIs hold "<" and ">".
        Serialized{
            "doi_sici",
            "https://doi.org/10.1002/(SICI)1097-0142(19990101)85:1<1::AID-CNCR1>3.0.CO;2-1",
            "https://doi.org/10.1002/(SICI)1097-0142(19990101)85:1%3C1::AID-CNCR1%3E3.0.CO;2-1"},
        Serialized{"doi_space_and_quote", "https://doi.org/10.1/a b\"c",
                   "https://doi.org/10.1/a%20b%22c"},
        Serialized{"query_brackets", "https://doi.org/10.1/x?q=<a>",
                   "https://doi.org/10.1/x?q=%3Ca%3E"},
        Serialized{"scheme_capitals", "HTTPS://doi.org/10.1/x", "https://doi.org/10.1/x"},
        Serialized{"host_capitals", "https://DOI.ORG/10.1/x", "https://doi.org/10.1/x"},
        Serialized{"default_port", "https://doi.org:443/10.1/x", "https://doi.org/10.1/x"},
        Serialized{"encoded_host_dot", "https://doi%2Eorg/x", "https://doi.org/x"},
        Serialized{"fullwidth_letters", "https://\xef\xbd\x84\xef\xbd\x8f\xef\xbd\x89.org/x",
                   "https://doi.org/x"},
        Serialized{"ideographic_full_stop", "https://doi\xe3\x80\x82org/x", "https://doi.org/x"},
        Serialized{"backslash_before_at", "https://doi.org\\@evil.example/",
                   "https://doi.org/@evil.example/"},
        Serialized{"backslash_slashes", "https:\\\\doi.org\\10.1", "https://doi.org/10.1"},
        Serialized{"tab_in_path", "https://doi.org/10.1/\tx", "https://doi.org/10.1/x"},
        Serialized{"newline_in_host", "https://do\ni.org/x", "https://doi.org/x"},
        Serialized{"leading_space", " https://doi.org/x", "https://doi.org/x"},
        Serialized{"dot_segments_inside", "https://www.linkedin.com/in/a/../b",
                   "https://www.linkedin.com/in/b"}),
    [](const auto& instance) { return std::string(instance.param.name); });

// An address that the grant must not admit. `name` becomes the test's name, under the same limits
// as in the list above.
struct Refusal {
  const char* name;
  std::string url;
  // Set for the one row whose address is granted, where naming a program is the sole reason to
  // refuse.
  bool names_program = false;
};

class RefusedAddresses : public ::testing::TestWithParam<Refusal> {};

// Checks the refusal alone, as the rows fail for different reasons: some do not parse, others
// match no pattern. RefusalsSayWhy covers the messages.
TEST_P(RefusedAddresses, AreRefused) {
  EXPECT_FALSE(check(GetParam().url, GetParam().names_program).ok()) << GetParam().url;
}

INSTANTIATE_TEST_SUITE_P(
    All, RefusedAddresses,
    ::testing::Values(
        // Outside the granted paths.
        Refusal{"linkedin_company", "https://www.linkedin.com/company/x"},
        Refusal{"linkedin_in_without_slash", "https://www.linkedin.com/in"},
        Refusal{"linkedin_longer_segment", "https://www.linkedin.com/inx/y"},
        Refusal{"linkedin_root", "https://www.linkedin.com/"},
        Refusal{"openai_with_query",
                "https://platform.openai.com/settings/organization/billing/overview?x=1"},
        Refusal{"openai_with_empty_query",
                "https://platform.openai.com/settings/organization/billing/overview?"},
        Refusal{"openai_with_fragment",
                "https://platform.openai.com/settings/organization/billing/overview#top"},
        Refusal{"openai_trailing_slash",
                "https://platform.openai.com/settings/organization/billing/overview/"},
        Refusal{"invoice_outside_i", "https://invoice.stripe.com/x/acct_1"},
        // Other schemes.
        Refusal{"http", "http://doi.org/10.1/x"}, Refusal{"mailto", "mailto:a@example.com"},
        Refusal{"tel", "tel:+441234567"}, Refusal{"javascript", "javascript:alert(1)"},
        Refusal{"file", "file:///etc/passwd"}, Refusal{"wss", "wss://doi.org/x"},
        // A chosen program.
        Refusal{"program_named", "https://doi.org/10.1/x", true},
        // User info.
        Refusal{"host_as_user", "https://doi.org@evil.example/"},
        Refusal{"host_as_user_and_password", "https://doi.org:x@evil.example/"},
        Refusal{"user_before_host", "https://user@doi.org/10.1/x"},
        Refusal{"password_before_host", "https://:pw@doi.org/10.1/x"},
        Refusal{"encoded_at", "https://doi.org%40evil.example/"},
        // Host suffixes, prefixes and ports.
        Refusal{"host_suffix", "https://doi.org.evil.example/"},
        Refusal{"host_longer", "https://doi.organic.example/"},
        Refusal{"host_prefix", "https://evil-doi.org/"},
        Refusal{"host_subdomain", "https://x.doi.org/"},
        Refusal{"trailing_dot", "https://doi.org./10.1/x"},
        Refusal{"other_port", "https://doi.org:8443/10.1/x"},
        // A path is case-sensitive.
        Refusal{"path_capitals", "https://www.linkedin.com/IN/x"},
        // Percent-encoded separators and dots under a path prefix.
        Refusal{"encoded_slash_escape", "https://www.linkedin.com/in/%2F..%2Fcompany%2Fx"},
        Refusal{"encoded_dots_and_slash", "https://www.linkedin.com/in/%2E%2E%2Fcompany"},
        Refusal{"encoded_dot_then_slash", "https://www.linkedin.com/in/.%2e/company"},
        Refusal{"encoded_under_invoice_prefix", "https://invoice.stripe.com/i/..%2F..%2Fx"},
        Refusal{"encoded_slash_lower", "https://www.linkedin.com/in/x%2fy"},
        Refusal{"encoded_backslash", "https://www.linkedin.com/in/..%5Ccompany"},
        Refusal{"encoded_dot_segment", "https://www.linkedin.com/in/%2e%2e/company"},
        Refusal{"dot_segment", "https://www.linkedin.com/in/../company"},
        // Backslashes, which a URL parser reads as "/" in these schemes.
        Refusal{"backslash_path", "https://www.linkedin.com/in\\..\\company"},
        // Look-alike internationalised hosts.
        Refusal{"cyrillic_o", "https://d\xd0\xbei.org/x"},
        Refusal{"greek_omicron", "https://doi.\xce\xbfrg/x"},
        Refusal{"punycode_of_look_alike", "https://xn--di-jmc.org/x"},
        // Not URLs at all.
        Refusal{"no_scheme", "doi.org/10.1/x"}, Refusal{"empty", ""},
        Refusal{"no_host", "https://"}, Refusal{"bad_port", "https://doi.org:99999/x"}),
    [](const auto& instance) { return std::string(instance.param.name); });

// One address for each kind of refusal, with the full message, since open_url passes these texts
// on to its caller.
TEST(UrlScope, RefusalsSayWhy) {
  EXPECT_EQ(check("https://doi.org/x", true).error().message,
            "opening an address with a chosen program is not allowed");
  EXPECT_EQ(check("https://www.linkedin.com/in/a%2Fb").error().message,
            "an address whose path has a percent-encoded \"/\", \"\\\" or \".\" is not "
            "allowed under this URL scope entry");
  EXPECT_EQ(check("https://u@doi.org/x").error().message,
            "an address with user info is not allowed");
  EXPECT_EQ(check("https://evil.example/").error().message,
            "the address is not allowed by the URL scope");
  // The expected text is taken from the parser itself, so the test asks that its message be passed
  // on unchanged without fixing the wording here.
  const auto parsed = url::Url::parse("doi.org");
  ASSERT_FALSE(parsed.ok());
  EXPECT_EQ(check("doi.org").error().message, parsed.error().message);
}

// A deny entry wins over an allow entry that covers the same address. The allow pattern here is
// the whole host, so the encoded separators are not refused for their own sake and what follows
// depends on the deny list alone.
TEST(UrlScope, DenyWinsAndOddEntriesAreIgnored) {
  const auto allow = entries({"https://doi.org/*"});
  const auto deny = entries({"https://doi.org/10.666/*"});
  EXPECT_TRUE(check("https://doi.org/10.1/x", false, allow, deny).ok());
  // The message differs from the one for an address that no entry admits, so the two cases can be
  // told apart.
  EXPECT_EQ(check("https://doi.org/10.666/x", false, allow, deny).error().message,
            "the address is denied by the URL scope");
  // As a server that decodes the escapes reads it, the address is under the denied prefix.
  for (const char* escaped :
       {"https://doi.org/10.666%2Fx", "https://doi.org/10.1/..%2F10.666/x",
        "https://doi.org/10.666%5Cx", "https://doi.org/10.1/%2E%2E/10.666/x"}) {
    // As text, "/10.666%2Fx" does not begin with "/10.666/", and "/10.1/..%2F10.666/x" does not
    // either. Decoded, with "\" read as "/" and ".." resolved, they become "/10.666/x", which the
    // deny pattern covers. The "%2E%2E" case is already resolved by the parser.
    EXPECT_FALSE(check(escaped, false, allow, deny).ok()) << escaped;
    // The same address without the deny list is admitted, which shows that the refusal above came
    // from that list.
    EXPECT_TRUE(check(escaped, false, allow).ok()) << escaped;
  }

  // A bare string, an object with another key, a `url` that is a number, and null. None of them
  // may count as a grant, and none may make the check throw.
  const std::vector<Json> odd = {Json("https://doi.org/*"), Json{{"path", "https://doi.org/*"}},
                                 Json{{"url", 7}}, Json(nullptr)};
  EXPECT_FALSE(check("https://doi.org/x", false, odd).ok());
  // An empty allow list admits nothing; a missing grant is never read as an open one.
  EXPECT_FALSE(check("https://doi.org/x", false, {}).ok());  // nothing granted
}

// A "*" inside a pattern's host stands for characters of one label only, so it cannot reach
// across "/" or "." into another host.
TEST(UrlScope, StarInAHostStaysInOneLabel) {
  // One pattern with "*" as a whole label, and one with "*" as the end of a label.
  const auto allow = entries({"https://*.stripe.com/*", "https://docs-*.example/*"});
  EXPECT_TRUE(check("https://checkout.stripe.com/x", false, allow).ok());
  EXPECT_TRUE(check("https://docs-en.example/", false, allow).ok());
  // Matched as plain text, "*" could stand for "evil.example/" and the granted host's name would
  // be found in the path. The next line tries the same through a query, and the one with "#"
  // through a fragment.
  EXPECT_FALSE(check("https://evil.example/.stripe.com/", false, allow).ok());
  EXPECT_FALSE(check("https://evil.example/?.stripe.com/", false, allow).ok());
  // "*" would have to stand for "a.b", which crosses a dot.
  EXPECT_FALSE(check("https://a.b.stripe.com/x", false, allow).ok());
  EXPECT_FALSE(check("https://evil.example#.stripe.com/", false, allow).ok());
  // Here "*" would have to stand for "a.evil", which would turn the name into one below another
  // domain.
  EXPECT_FALSE(check("https://docs-a.evil.example/", false, allow).ok());
  // A port other than the default stays in the serialized form, and the pattern has none.
  EXPECT_FALSE(check("https://x.stripe.com:8443/", false, allow).ok());
}

// The grant that the shell is built with, read from its configuration. Each of its patterns
// admits an address made from it and refuses the same tricks as above, built from its own host.
std::optional<std::vector<Json>> installed_allow_list(const Json& node) {
  // Searches depth-first and returns the first list that fits, so the caller need not know where
  // in the configuration the grant sits. An object's own `allow` is tried before its children.
  if (node.is_object()) {
    // The first element tells a list of URL entries from an `allow` list of another kind, which is
    // passed over. The emptiness test has to come before the element is read.
    if (auto it = node.find("allow"); it != node.end() && it->is_array() && !it->empty() &&
                                      (*it)[0].is_object() && (*it)[0].contains("url")) {
      return it->get<std::vector<Json>>();
    }
  }
  if (node.is_object() || node.is_array()) {
    // Iterating over an object yields its values, so the same loop serves objects and arrays.
    for (const Json& child : node) {
      if (auto found = installed_allow_list(child))
        return found;
    }
  }
  // Says that nothing was found. An empty list is never returned, because an empty `allow` does
  // not fit the test above.
  return std::nullopt;
}

// Derives all its addresses from the patterns themselves, so an edited entry is tested without a
// change here.
TEST(UrlScope, InstalledGrantAdmitsEachEntryAndNoTricks) {
  // The path is relative, so the test has to run from the root of the tree to find the file;
  // otherwise it is skipped.
  std::ifstream file("config/capabilities/default.json");
  if (!file)
    GTEST_SKIP() << "config/capabilities/default.json is not in this tree";
  // Parsed with exceptions off, so a broken file is reported by the check below instead of an
  // exception.
  const Json capability = Json::parse(file, nullptr, false);
  ASSERT_FALSE(capability.is_discarded());
  const std::optional<std::vector<Json>> allow = installed_allow_list(capability);
  ASSERT_TRUE(allow.has_value());
  // The number of entries in granted() as well. Adding or removing an entry in the configuration
  // means changing this figure and the list above.
  ASSERT_EQ(allow->size(), 15u);

  for (const Json& entry : *allow) {
    const std::string pattern = entry.at("url").get<std::string>();
    ASSERT_TRUE(pattern.starts_with("https://")) << pattern;
    const std::string rest = pattern.substr(8);
    const std::string host = rest.substr(0, rest.find('/'));
    const std::string path_pattern = rest.substr(host.size());
    std::string example = pattern;
    for (std::size_t star; (star = example.find('*')) != std::string::npos;) {
      example.replace(star, 1, "a/b-1.pdf?q=2#f");
    }
    // Goes through unsigned char because toupper is undefined for negative values other than EOF.
    std::string upper_host = host;
    for (char& c : upper_host)
      c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // The example from its first "/" on, to be joined to altered hosts. The spelling with a
    // backslash drops that "/" and puts "\" in its place.
    const std::string tail = example.substr(8 + host.size());

    // Other spellings of the example are opened as the example itself.
    for (const std::string& spelling :
         {example, "https://" + upper_host + tail, "https://" + host + "\\" + tail.substr(1),
          "https://" + host + ":443" + tail}) {
      const Result<std::string> opened = check(spelling, false, *allow);
      ASSERT_TRUE(opened.ok()) << spelling << ": " << opened.error().message;
      // Compared with the example and not with the spelling: upper-case host, backslash and port
      // 443 must all be gone from what is opened.
      EXPECT_EQ(*opened, example) << spelling;
    }
    // Each of these keeps the example's path and changes what comes before it, so a refusal is due
    // to the scheme, host, user info or port.
    std::vector<std::string> refused = {
        "http://" + host + tail,
        "https://" + host + "@evil.example" + tail,
        "https://" + host + ".evil.example" + tail,
        "https://user@" + host + tail,
        "https://" + host + ":8443" + tail,
    };
    // Encoded separators climb out of a path prefix; a whole host has none to leave.
    const std::string prefix = path_pattern.substr(0, path_pattern.find('*'));
    // For the prefix "/in/" this gives "/in/%2F..%2F..%2Fx", which matches the pattern as text but
    // leaves the prefix once decoded. For a pattern without "*" the prefix is the whole path, and
    // the added text alone breaks the exact match.
    const std::string escape = "https://" + host + prefix + "%2F..%2F..%2Fx";
    // A prefix of "/" means that the pattern covers the whole host, where the same escape leads
    // nowhere that is not granted.
    if (prefix == "/") {
      EXPECT_TRUE(check(escape, false, *allow).ok()) << escape;
    } else {
      refused.push_back(escape);
    }
    for (const std::string& address : refused) {
      EXPECT_FALSE(check(address, false, *allow).ok()) << address;
    }
    // The example was admitted above without a program, so naming one is what refuses it.
    EXPECT_FALSE(check(example, true, *allow).ok()) << "program named for " << example;
    // A pattern without "*" admits one address and nothing longer. The others are left out here,
    // because their "*" covers a query and a fragment too.
    if (pattern.find('*') == std::string::npos) {
      EXPECT_FALSE(check(pattern + "?x=1", false, *allow).ok());
      EXPECT_FALSE(check(pattern + "#x", false, *allow).ok());
    }
  }
}

}  // namespace
}  // namespace platform::plugins::opener
