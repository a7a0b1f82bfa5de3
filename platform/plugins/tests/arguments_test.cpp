// The plug-ins' answers to arguments they cannot use, as exact texts: pages show them, so a
// change of argument reader must not change a byte of them. None reaches a desktop, a key grab
// or a listener.

#include <gtest/gtest.h>

#include <string>

#include "platform/os/loopback.h"
#include "platform/plugins/hotkey/global_shortcut_plugin.h"
#include "platform/plugins/oauth/oauth_plugin.h"
#include "platform/plugins/oauth/tests/recording_app.h"
#include "platform/plugins/opener/opener_plugin.h"

namespace platform::plugins {
namespace {

// An absolute path on the system the test runs on ("/home/user/..." is not one on Windows).
std::string at_home(const char* name) {
#ifdef _WIN32
  return std::string("C:\\Users\\user\\") + name;
#else
  return std::string("/home/user/") + name;
#endif
}

struct Row {
  const char* command;
  Json args;
  const char* answer;  // the error text
};

template <typename P>
void expect_answers(P& plugin, std::initializer_list<Row> rows) {
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.command) + " " + row.args.dump());
    platform::testing::RecordingApp app;
    CommandResult answer = platform::testing::invoke_now(plugin, app, row.command, row.args);
    ASSERT_FALSE(answer.ok()) << answer->dump();
    EXPECT_EQ(answer.error().message, row.answer);
  }
}

constexpr const char* kShortcutOrShortcuts =
    "argument \"shortcut\" (a string) or \"shortcuts\" (an array) missing";
constexpr const char* kShortcut = "argument \"shortcut\" must be a string";
constexpr const char* kShortcuts = "argument \"shortcuts\" must be an array of strings";

TEST(PluginArguments, GlobalShortcut) {
  GlobalShortcutPlugin plugin(nullptr);
  expect_answers(
      plugin,
      {
          {"register", Json::object(), kShortcutOrShortcuts},
          {"register", {{"shortcut", 5}}, kShortcut},
          // A null "shortcut" is one that is there, and not a string.
          {"register", {{"shortcut", nullptr}}, kShortcut},
          // Any "shortcuts", even null, is read in place of "shortcut".
          {"register",
           {{"shortcut", "Control+Shift+Space"}, {"shortcuts", nullptr}},
           kShortcutOrShortcuts},
          {"register", {{"shortcuts", "Control+Shift+Space"}}, kShortcutOrShortcuts},
          {"register", {{"shortcuts", {"Control+Shift+Space", 5}}}, kShortcuts},
          {"register_all", Json::object(), kShortcuts},
          {"register_all", {{"shortcut", "Control+Shift+Space"}}, kShortcuts},
          {"register_all", {{"shortcuts", {nullptr}}}, kShortcuts},
          {"unregister", Json::object(), kShortcutOrShortcuts},
          {"unregister", {{"shortcut", nullptr}}, kShortcut},
          {"unregister", {{"shortcuts", {true}}}, kShortcuts},
          {"is_registered", Json::object(), kShortcut},
          {"is_registered", {{"shortcut", nullptr}}, kShortcut},
          {"is_registered", {{"shortcuts", {"Control+Shift+Space"}}}, kShortcut},
          // Readable arguments reach the hot keys, which are not there before initialisation.
          {"register",
           {{"shortcut", "Control+Shift+Space"}},
           "the global-shortcut service is not initialised"},
          {"unregister",
           {{"shortcut", "Control+Shift+Space"}},
           "Control+Shift+Space is not registered"},
      });
}

constexpr const char* kPort = "`port` must be a port number from 0 to 65535";

TEST(PluginArguments, OAuth) {
  OAuthPlugin plugin;
  // Nothing listens on port 1: the system's own words for that ("Connection refused (os error
  // 111)" on Linux, as the seam's own tests pin down).
  const std::string refused = os::refused_connection_error();
#ifndef _WIN32
  EXPECT_EQ(refused, "Connection refused (os error 111)");
#endif
  expect_answers(plugin, {
                             {"cancel", Json::object(), kPort},
                             {"cancel", {{"port", nullptr}}, kPort},
                             {"cancel", {{"port", "8080"}}, kPort},
                             {"cancel", {{"port", -1}}, kPort},
                             {"cancel", {{"port", 65536u}}, kPort},
                             {"cancel", {{"port", 80.0}}, kPort},
                             {"cancel", {{"port", 1u}}, refused.c_str()},
                             {"start", {{"config", 5}}, "`config` must be an object"},
                         });
}

TEST(PluginArguments, Opener) {
  OpenerPlugin plugin(false);
  expect_answers(plugin,
                 {
                     {"open_url", Json::object(), "`url` must be a text"},
                     {"open_url", {{"url", nullptr}}, "`url` must be a text"},
                     {"open_url", {{"url", {"https://doi.org/x"}}}, "`url` must be a text"},
                     {"open_path", Json::object(), "`path` must be a text"},
                     {"open_path", {{"path", nullptr}, {"with", nullptr}}, "`path` must be a text"},
                     {"open_path",
                      {{"path", at_home("x")}, {"with", "gedit"}},
                      "opening with a chosen program is not supported"},
                     {"open_path", {{"path", "x"}}, "`path` must be absolute"},
                     {"reveal_item_in_dir", {{"path", 5}}, "`path` must be a text"},
                     {"reveal_item_in_dir", {{"path", ""}}, "`path` must be absolute"},
                     // A readable path reaches the desktop, which this application lacks.
                     {"reveal_item_in_dir",
                      {{"path", at_home("x")}, {"with", "nautilus"}},
                      "this application has no desktop to open it with"},
                 });
}

}  // namespace
}  // namespace platform::plugins
