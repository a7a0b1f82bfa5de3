// The listener with a real browser: headless chromium loads the listener's address, follows the
// redirect and runs the page's script, whose request carries the fragment.

#include <gtest/gtest.h>

#include "platform/plugins/oauth/oauth_plugin.h"
#include "platform/plugins/oauth/tests/chromium.h"
#include "platform/plugins/oauth/tests/client.h"
#include "platform/plugins/oauth/tests/recording_app.h"

namespace platform::plugins {
namespace {

using platform::testing::Chromium;
using platform::testing::nothing_listens;
using platform::testing::RecordingApp;
using platform::testing::wait_until;

class OAuthInChromium : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(platform::testing::have_chromium())
        << platform::testing::kChromium << " is missing: apt-get install chromium";
  }

  uint16_t start(Json config = Json::object()) {
    CommandResult answer =
        platform::testing::invoke_now(plugin_, app_, "start", {{"config", config}});
    EXPECT_TRUE(answer.ok()) << answer.error().message;
    return answer ? answer->get<uint16_t>() : 0;
  }

  // Waits (generously: a cold chromium on a busy machine is slow) for `count` events.
  std::vector<RecordingApp::Emitted> events(std::size_t count, const Chromium& browser) {
    auto emitted = app_.wait_for_emits(count, std::chrono::seconds(90));
    EXPECT_GE(emitted.size(), count) << "see " << browser.log_path();
    return emitted;
  }

  RecordingApp app_;
  OAuthPlugin plugin_;
};

std::string address(std::string_view host, uint16_t port, const std::string& rest) {
  return "http://" + std::string(host) + ":" + std::to_string(port) + rest;
}

TEST_F(OAuthInChromium, PageScriptReportsTheAddressWithItsFragment) {
  const uint16_t port = start();
  const std::string url =
      address("127.0.0.1", port, "/signin?code=abc&state=s1#access_token=t%2B1");
  Chromium browser({url});
  const auto emitted = events(1, browser);
  ASSERT_EQ(emitted.size(), 1u);
  EXPECT_EQ(emitted[0].event, "oauth://url");
  EXPECT_EQ(emitted[0].payload, Json(url).dump());
  EXPECT_TRUE(wait_until([&] { return nothing_listens(port); }));
}

TEST_F(OAuthInChromium, PageOnLocalhostFetchesFromLocalhost) {
  const uint16_t port = start();
  const std::string url = address("localhost", port, "/?code=2#fragment");
  Chromium browser({url});
  const auto emitted = events(1, browser);
  ASSERT_EQ(emitted.size(), 1u);
  EXPECT_EQ(emitted[0].payload, Json(url).dump());
}

// One listener sends the browser on to a second one, whose page reports where it landed.
TEST_F(OAuthInChromium, RedirectUriSendsTheBrowserOn) {
  const uint16_t landing = start();
  const std::string landing_url = address("127.0.0.1", landing, "/landing?from=first#done");
  const uint16_t first = start({{"redirect_uri", landing_url}});
  Chromium browser({address("127.0.0.1", first, "/callback?code=9#never-sent")});
  const auto emitted = events(2, browser);
  ASSERT_EQ(emitted.size(), 2u);
  EXPECT_EQ(emitted[0].payload, Json(address("127.0.0.1", first, "/callback?code=9")).dump());
  EXPECT_EQ(emitted[1].payload, Json(landing_url).dump());
}

}  // namespace
}  // namespace platform::plugins
