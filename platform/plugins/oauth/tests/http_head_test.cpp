#include "platform/plugins/oauth/http_head.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/base/utf8.h"

namespace platform::plugins::oauth {
namespace {

std::string headers(int count) {
  std::string text;
  for (int i = 0; i < count; ++i)
    text += "X-" + std::to_string(i) + ": v\r\n";
  return text;
}

TEST(HttpHead, ParsesRequestLineAndHeaders) {
  const std::string bytes =
      "GET /cb?code=1&state=a%20b HTTP/1.1\r\nHost: 127.0.0.1:4000\r\n"
      "Full-Url:   http://x/#frag \t\r\nfull-url: second\r\n\r\nbody after the head";
  RequestHead head;
  ASSERT_EQ(parse_request_head(bytes, head), HeadStatus::complete);
  EXPECT_EQ(head.method, "GET");
  EXPECT_EQ(head.target, "/cb?code=1&state=a%20b");
  EXPECT_EQ(head.minor_version, 1);
  ASSERT_EQ(head.header_count, 3u);
  EXPECT_EQ(head.length, bytes.find("body"));
  // Exact lookup sees only the exact spelling; surrounding blanks are not part of the value.
  ASSERT_NE(head.find("Full-Url"), nullptr);
  EXPECT_EQ(head.find("Full-Url")->value, "http://x/#frag");
  EXPECT_EQ(head.find("full-url")->value, "second");
  EXPECT_EQ(head.find("FULL-URL"), nullptr);
  ASSERT_NE(head.find_ignoring_case("HOST"), nullptr);
  EXPECT_EQ(head.find_ignoring_case("HOST")->value, "127.0.0.1:4000");
}

TEST(HttpHead, HeaderLimitIsThirtyTwo) {
  RequestHead head;
  const std::string thirty_two = "GET / HTTP/1.1\r\n" + headers(32) + "\r\n";
  EXPECT_EQ(parse_request_head(thirty_two, head), HeadStatus::complete);
  EXPECT_EQ(head.header_count, 32u);
  EXPECT_EQ(head.headers[31].name, "X-31");
  EXPECT_EQ(parse_request_head("GET / HTTP/1.1\r\n" + headers(33) + "\r\n", head),
            HeadStatus::too_many_headers);
}

struct HeadCase {
  const char* name;
  std::string bytes;
  HeadStatus status;
};

class HttpHeadCases : public ::testing::TestWithParam<HeadCase> {};

TEST_P(HttpHeadCases, Status) {
  RequestHead head;
  EXPECT_EQ(parse_request_head(GetParam().bytes, head), GetParam().status)
      << describe(parse_request_head(GetParam().bytes, head));
}

INSTANTIATE_TEST_SUITE_P(
    All, HttpHeadCases,
    ::testing::Values(
        HeadCase{"bare_lf", "GET /a HTTP/1.0\nHost: x\n\n", HeadStatus::complete},
        HeadCase{"leading_empty_lines", "\r\n\r\nGET / HTTP/1.1\r\n\r\n", HeadStatus::complete},
        HeadCase{"empty_value", "GET / HTTP/1.1\r\nFull-Url:\r\n\r\n", HeadStatus::complete},
        HeadCase{"obs_text_value", "GET / HTTP/1.1\r\nFull-Url: \xff\xfe\r\n\r\n",
                 HeadStatus::complete},
        HeadCase{"nothing", "", HeadStatus::incomplete},
        HeadCase{"request_line_only", "GET / HTTP/1.1\r\n", HeadStatus::incomplete},
        HeadCase{"cut_in_header", "GET / HTTP/1.1\r\nHost: 127.0", HeadStatus::incomplete},
        HeadCase{"cut_before_empty_line", "GET / HTTP/1.1\r\nHost: x\r\n", HeadStatus::incomplete},
        HeadCase{"cut_after_cr", "GET / HTTP/1.1\r\nHost: x\r\n\r", HeadStatus::incomplete},
        HeadCase{"http2_preface", "PRI * HTTP/2.0\r\n\r\nSM\r\n\r\n", HeadStatus::invalid},
        HeadCase{"http_0_9", "GET /\r\n\r\n", HeadStatus::invalid},
        HeadCase{"version_lowercase", "GET / http/1.1\r\n\r\n", HeadStatus::invalid},
        HeadCase{"two_spaces", "GET  / HTTP/1.1\r\n\r\n", HeadStatus::invalid},
        HeadCase{"no_target", "GET HTTP/1.1\r\n\r\n", HeadStatus::invalid},
        HeadCase{"non_ascii_target", "GET /\xc3\xa9 HTTP/1.1\r\n\r\n", HeadStatus::invalid},
        HeadCase{"method_with_slash", "G/T / HTTP/1.1\r\n\r\n", HeadStatus::invalid},
        HeadCase{"space_before_colon", "GET / HTTP/1.1\r\nHost : x\r\n\r\n", HeadStatus::invalid},
        HeadCase{"folded_header", "GET / HTTP/1.1\r\nA: b\r\n c\r\n\r\n", HeadStatus::invalid},
        HeadCase{"no_colon", "GET / HTTP/1.1\r\nHost\r\n\r\n", HeadStatus::invalid},
        HeadCase{"stray_cr_in_value", "GET / HTTP/1.1\r\nA: b\rc\r\n\r\n", HeadStatus::invalid},
        HeadCase{"nul_in_value", std::string("GET / HTTP/1.1\r\nA: b\0c\r\n\r\n", 26),
                 HeadStatus::invalid},
        HeadCase{"stop_signal", std::string("\x1b\x00\x04\x18", 4), HeadStatus::invalid},
        HeadCase{"binary", "\x16\x03\x01\x02\x00\x01", HeadStatus::invalid}),
    [](const auto& instance) { return std::string(instance.param.name); });

struct Utf8Case {
  const char* name;
  std::string bytes;
  std::string text;
};

class Utf8Lossy : public ::testing::TestWithParam<Utf8Case> {};

TEST_P(Utf8Lossy, ReplacesMaximalInvalidSubparts) {
  EXPECT_EQ(platform::utf8::lossy(GetParam().bytes), GetParam().text);
}

#define R "\xEF\xBF\xBD"
INSTANTIATE_TEST_SUITE_P(All, Utf8Lossy,
                         ::testing::Values(Utf8Case{"ascii", "http://x/?a=b", "http://x/?a=b"},
                                           Utf8Case{"valid_multibyte",
                                                    "\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80",
                                                    "\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80"},
                                           Utf8Case{"lone_continuation", "a\x80z", "a" R "z"},
                                           Utf8Case{"truncated_three", "\xe2\x82z", R "z"},
                                           Utf8Case{"truncated_at_end", "a\xf0\x9f\x98", "a" R},
                                           Utf8Case{"overlong", "\xc0\xaf", R R},
                                           Utf8Case{"overlong_three", "\xe0\x80\xaf", R R R},
                                           Utf8Case{"surrogate", "\xed\xa0\x80", R R R},
                                           Utf8Case{"above_max", "\xf4\x90\x80\x80", R R R R},
                                           Utf8Case{"ff_fe", "\xff\xfe", R R}),
                         [](const auto& instance) { return std::string(instance.param.name); });
#undef R

}  // namespace
}  // namespace platform::plugins::oauth
