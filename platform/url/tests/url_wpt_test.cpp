// The URL Standard's conformance data, one test per case, named after the case's input.

#include <gtest/gtest.h>
#include <unicode/uvernum.h>

#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "platform/url/tests/wpt_data.h"
#include "platform/url/url.h"

namespace platform::url {
namespace {

struct UrlCase {
  size_t index = 0;
  std::string input;
  std::optional<std::string> base;
  nlohmann::json expected;
};

std::vector<UrlCase> url_cases() {
  std::vector<UrlCase> cases;
  const auto data = testing::load_wpt("urltestdata.json");
  if (!data.is_array())
    return cases;
  for (const auto& entry : data) {
    if (!entry.is_object())
      continue;  // comments
    UrlCase c;
    c.index = cases.size();
    c.input = entry["input"].get<std::string>();
    if (entry.contains("base") && entry["base"].is_string())
      c.base = entry["base"];
    c.expected = entry;
    cases.push_back(std::move(c));
  }
  return cases;
}

struct HostCase {
  size_t index = 0;
  std::string input;
  std::optional<std::string> output;
};

std::vector<HostCase> host_cases(const std::string& file) {
  std::vector<HostCase> cases;
  const auto data = testing::load_wpt(file);
  if (!data.is_array())
    return cases;
  for (const auto& entry : data) {
    if (!entry.is_object())
      continue;
    HostCase c;
    c.index = cases.size();
    c.input = entry["input"].get<std::string>();
    if (entry["output"].is_string())
      c.output = entry["output"];
    cases.push_back(std::move(c));
  }
  return cases;
}

// Readable names in failure reports instead of byte dumps.
void PrintTo(const UrlCase& c, std::ostream* os) {
  *os << c.input;
}
void PrintTo(const HostCase& c, std::ostream* os) {
  *os << c.input;
}

Result<Url> parse_case(const std::string& input, const std::optional<std::string>& base) {
  if (!base)
    return Url::parse(input);
  auto parsed_base = Url::parse(*base);
  if (!parsed_base)
    return parsed_base.error();
  return Url::parse(input, *parsed_base);
}

TEST(UrlWptData, AllFilesLoad) {
  EXPECT_EQ(url_cases().size(), 891u)
      << "cases read from " << testing::wpt_path("urltestdata.json");
  EXPECT_EQ(host_cases("toascii.json").size(), 87u)
      << "cases read from " << testing::wpt_path("toascii.json");
  EXPECT_EQ(host_cases("IdnaTestV2.json").size(), 2671u)
      << "cases read from " << testing::wpt_path("IdnaTestV2.json");
}

class UrlTestData : public ::testing::TestWithParam<UrlCase> {};

TEST_P(UrlTestData, ParsesAsExpected) {
  const UrlCase& c = GetParam();
  SCOPED_TRACE("input: " + c.input + (c.base ? " base: " + *c.base : std::string(" (no base)")));
  const auto url = parse_case(c.input, c.base);
  if (c.expected.value("failure", false)) {
    EXPECT_FALSE(url.ok()) << "parsed as " << url->href();
    if (!url.ok()) {
      EXPECT_EQ(url.error().message.rfind("invalid URL: ", 0), 0u);
    }
    return;
  }
  ASSERT_TRUE(url.ok()) << url.error().message;
  EXPECT_EQ(url->href(), c.expected["href"].get<std::string>());
  EXPECT_EQ(url->protocol(), c.expected["protocol"].get<std::string>());
  EXPECT_EQ(url->username(), c.expected["username"].get<std::string>());
  EXPECT_EQ(url->password(), c.expected["password"].get<std::string>());
  EXPECT_EQ(url->host(), c.expected["host"].get<std::string>());
  EXPECT_EQ(url->hostname(), c.expected["hostname"].get<std::string>());
  EXPECT_EQ(url->port(), c.expected["port"].get<std::string>());
  EXPECT_EQ(url->pathname(), c.expected["pathname"].get<std::string>());
  EXPECT_EQ(url->search(), c.expected["search"].get<std::string>());
  EXPECT_EQ(url->hash(), c.expected["hash"].get<std::string>());
  if (c.expected.contains("origin")) {
    EXPECT_EQ(url->origin().serialize(), c.expected["origin"].get<std::string>());
  }
  // The serialization reads back as itself.
  const auto again = Url::parse(url->href());
  ASSERT_TRUE(again.ok()) << again.error().message;
  EXPECT_EQ(again->href(), url->href());
}

INSTANTIATE_TEST_SUITE_P(Wpt, UrlTestData, ::testing::ValuesIn(url_cases()), [](const auto& p) {
  return testing::case_name(p.param.index, p.param.input);
});

// Host cases go through the URL parser as "https://<host>/x", as the conformance suite does.
void check_host(const HostCase& c, const std::string& host_text) {
  SCOPED_TRACE("host input: " + c.input);
  const auto url = Url::parse("https://" + host_text + "/x");
  if (!c.output) {
    EXPECT_FALSE(url.ok()) << "parsed as " << url->href();
    return;
  }
  ASSERT_TRUE(url.ok()) << url.error().message;
  EXPECT_EQ(url->host(), *c.output);
  EXPECT_EQ(url->hostname(), *c.output);
  EXPECT_EQ(url->pathname(), "/x");
  EXPECT_EQ(url->href(), "https://" + *c.output + "/x");
}

class ToAsciiData : public ::testing::TestWithParam<HostCase> {};

TEST_P(ToAsciiData, HostAsExpected) {
  check_host(GetParam(), GetParam().input);
}

INSTANTIATE_TEST_SUITE_P(Wpt, ToAsciiData, ::testing::ValuesIn(host_cases("toascii.json")),
                         [](const auto& p) {
                           return testing::case_name(p.param.index, p.param.input);
                         });

// UTS #46 cases apply to the URL parser once the code points that would end the host are
// percent-encoded; the empty input cannot be given as a host at all.
std::vector<HostCase> idna_cases() {
  std::vector<HostCase> cases;
  for (auto& c : host_cases("IdnaTestV2.json")) {
    if (!c.input.empty())
      cases.push_back(std::move(c));
  }
  return cases;
}

std::string encode_host_ending_code_points(const std::string& input) {
  std::string out;
  for (char c : input) {
    switch (c) {
      case ':':
        out += "%3A";
        break;
      case '/':
        out += "%2F";
        break;
      case '?':
        out += "%3F";
        break;
      case '#':
        out += "%23";
        break;
      case '\\':
        out += "%5C";
        break;
      default:
        out.push_back(c);
    }
  }
  return out;
}

// Code points of CJK Unified Ideographs Extension J (Unicode 17.0) are unknown to ICU before 78,
// which rejects them as unassigned. Cases with them are known exceptions: they must fail here,
// and this test says so when a newer ICU makes them pass.
bool has_code_point_unknown_to_icu(const std::string& utf8) {
#if U_ICU_VERSION_MAJOR_NUM < 78
  for (size_t i = 0; i + 3 < utf8.size(); ++i) {
    const auto b = static_cast<unsigned char>(utf8[i]);
    if (b != 0xf0)
      continue;
    const uint32_t cp = ((static_cast<uint32_t>(utf8[i + 1]) & 0x3f) << 12) |
                        ((static_cast<uint32_t>(utf8[i + 2]) & 0x3f) << 6) |
                        (static_cast<uint32_t>(utf8[i + 3]) & 0x3f);
    if (cp >= 0x323b0 && cp <= 0x3347f)
      return true;
  }
#else
  (void)utf8;
#endif
  return false;
}

class IdnaTestV2Data : public ::testing::TestWithParam<HostCase> {};

TEST_P(IdnaTestV2Data, HostAsExpected) {
  const HostCase& c = GetParam();
  const std::string host = encode_host_ending_code_points(c.input);
  if (c.output && has_code_point_unknown_to_icu(c.input)) {
    std::cout << "known exception (ICU " U_ICU_VERSION " lacks Unicode 17.0 CJK Extension J): "
              << c.input << " expected " << c.output.value_or("failure") << '\n';
    EXPECT_FALSE(Url::parse("https://" + host + "/x").ok())
        << "passes now: drop the exception for Unicode 17.0 code points";
    return;
  }
  check_host(c, host);
}

INSTANTIATE_TEST_SUITE_P(Wpt, IdnaTestV2Data, ::testing::ValuesIn(idna_cases()), [](const auto& p) {
  return testing::case_name(p.param.index, p.param.input);
});

}  // namespace
}  // namespace platform::url
