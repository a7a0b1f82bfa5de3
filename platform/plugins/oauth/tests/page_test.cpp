#include "platform/plugins/oauth/page.h"

#include <gtest/gtest.h>

namespace platform::plugins::oauth {
namespace {

const std::string kScript =
    "<script>fetch(\"http://127.0.0.1:4321/cb\",{headers:{\"Full-Url\":window.location.href}})"
    ".catch(function(){});</script>";

TEST(CallbackPage, ScriptHostFollowsHostHeader) {
  EXPECT_EQ(script_host("localhost:4321"), "localhost");
  EXPECT_EQ(script_host("localhost"), "localhost");
  EXPECT_EQ(script_host("127.0.0.1:4321"), "127.0.0.1");
  EXPECT_EQ(script_host(""), "127.0.0.1");
  EXPECT_EQ(script_host("LOCALHOST:4321"), "127.0.0.1");
  EXPECT_EQ(callback_script("127.0.0.1", 4321), kScript);
}

struct PageCase {
  const char* name;
  std::optional<std::string> response;
  std::string html;
  bool prepended;
};

class CallbackPages : public ::testing::TestWithParam<PageCase> {};

TEST_P(CallbackPages, PlacesTheScript) {
  const CallbackPage page = build_callback_page(GetParam().response, "127.0.0.1", 4321);
  EXPECT_EQ(page.html, GetParam().html);
  EXPECT_EQ(page.prepended_head, GetParam().prepended);
}

INSTANTIATE_TEST_SUITE_P(
    All, CallbackPages,
    ::testing::Values(
        PageCase{"no_response", std::nullopt,
                 "<html><head>" + kScript + "</head><body>Please return to the app.</body></html>",
                 false},
        PageCase{"after_every_head", "<head><title>a</title></head><x><head>",
                 "<head>" + kScript + "<title>a</title></head><x><head>" + kScript, false},
        PageCase{"head_wins_over_body", "<html><head></head><body>b</body>",
                 "<html><head>" + kScript + "</head><body>b</body>", false},
        PageCase{
            "every_body_replaced", "<body>one</body><body>two",
            "<head>" + kScript + "</head><body>one</body><head>" + kScript + "</head><body>two",
            false},
        PageCase{"attributes_do_not_count", "<head lang=en><body class=x>Done",
                 "<head>" + kScript + "</head><head lang=en><body class=x>Done", true},
        PageCase{"plain_text", "Signed in.", "<head>" + kScript + "</head>Signed in.", true},
        PageCase{"empty", "", "<head>" + kScript + "</head>", true}),
    [](const auto& instance) { return std::string(instance.param.name); });

}  // namespace
}  // namespace platform::plugins::oauth
