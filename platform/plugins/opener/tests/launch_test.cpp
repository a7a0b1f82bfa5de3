// The opener's commands as a table over a desktop that takes notes: what each command hands the
// desktop (the address in the serialized form that was checked, the absolute path), what it
// refuses before the desktop hears of it, and that the desktop's answer is the command's.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/core/access/scope.h"
#include "platform/headless/recorded_launcher.h"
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

using platform::headless::Launched;
using platform::headless::RecordedLauncher;

// An application whose desktop takes notes. The recorder is a member, so its notes start and end
// with the application and a test reads them through `desktop` after the command.
class DesktopApp : public platform::testing::RecordingApp {
 public:
  // The pointer refers to this object's own member, so the application must outlive the command
  // that uses it.
  DesktopLauncher* desktop_launcher() override { return &desktop; }
  RecordedLauncher desktop;
};

// The allow list behind run(): one pattern that covers a whole host and one that covers a path
// prefix, with an empty second list. It is a function-local static because run() takes its address
// as a default argument, and that address must stay valid for the call.
const access::Scope& default_scope() {
  static const access::Scope scope{
      {Json{{"url", "https://doi.org/*"}}, Json{{"url", "https://www.linkedin.com/in/*"}}}, {}};
  return scope;
}

// Runs one command to its answer under `scope`. Leaving the argument out means default_scope(),
// while an explicit null pointer means that no scope was granted; the two are different cases
// here.
CommandResult run(OpenerPlugin& plugin, App& app, std::string_view command, Json args,
                  const access::Scope* scope = &default_scope()) {
  return platform::testing::invoke_now(plugin, app, command, std::move(args), scope);
}

// One command with its expected outcome. `handed` decides which half of the checks applies to the
// row.
struct Row {
  const char* command;
  Json args;
  std::optional<Launched> handed;  // none: refused, with `refusal` in its error
  // Read for refused rows only, and compared as a part of the error message, so the rows do not
  // depend on its full wording.
  const char* refusal = "";
};

TEST(OpenerLaunch, HandsTheDesktopWhatWasCheckedAndNothingElse) {
  const Row rows[] = {
      {"open_url",
       {{"url", "https://doi.org/10.1/x?a=1&b=2#c"}},
       Launched{"open_address", "https://doi.org/10.1/x?a=1&b=2#c"}},
      // `with` set to null names no program.
      {"open_url",
       {{"url", "https://www.linkedin.com/in/x"}, {"with", nullptr}},
       Launched{"open_address", "https://www.linkedin.com/in/x"}},
      // The serialized form, as a browser would read it, is what goes out.
      {"open_url",
       {{"url", "HTTPS://DOI.org/10.1002/x<1::y>2"}},
       Launched{"open_address", "https://doi.org/10.1002/x%3C1::y%3E2"}},
      {"open_url",
       {{"url", "https://evil.example/"}},
       std::nullopt,
       "not allowed by the URL scope"},
      {"open_url", {{"url", "https://doi.org@evil.example/"}}, std::nullopt, "user info"},
      {"open_url",
       {{"url", "https://www.linkedin.com/in/..%2Fcompany%2Fx"}},
       std::nullopt,
       "percent-encoded"},
      {"open_url",
       {{"url", "https://www.linkedin.com/company/x"}},
       std::nullopt,
       "not allowed by the URL scope"},
      {"open_url",
       {{"url", "https://doi.org/10.1/x"}, {"with", "firefox"}},
       std::nullopt,
       "chosen program"},
      {"open_url", {{"url", "mailto:a@example.com"}}, std::nullopt, "not allowed by the URL scope"},
      {"open_url", {{"url", 5}}, std::nullopt, "`url` must be a text"},
      {"open_url", Json::object(), std::nullopt, "`url` must be a text"},
      {"open_path",
       {{"path", at_home("notes one.txt")}},
       Launched{"open_file", at_home("notes one.txt")}},
      {"open_path", {{"path", "notes.txt"}}, std::nullopt, "`path` must be absolute"},
      {"open_path",
       {{"path", at_home("notes.txt")}, {"with", "gedit"}},
       std::nullopt,
       "chosen program"},
      {"open_path", {{"path", 1}}, std::nullopt, "`path` must be a text"},
      {"reveal_item_in_dir",
       {{"path", at_home("report one.pdf")}},
       Launched{"reveal_file", at_home("report one.pdf")}},
      {"reveal_item_in_dir", {{"path", "report.pdf"}}, std::nullopt, "`path` must be absolute"},
  };
  OpenerPlugin plugin(true);
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.command) + " " + row.args.dump());
    // A fresh application for each row, so that a launch noted for one row cannot satisfy or spoil
    // the next. The plug-in is shared, since its one field is a switch that handle_command does
    // not change here.
    DesktopApp app;
    CommandResult answer = run(plugin, app, row.command, row.args);
    if (row.handed) {
      ASSERT_TRUE(answer.ok()) << answer.error().message;
      EXPECT_TRUE(answer->is_null());
      // Comparing the whole list also catches a second launch or one of the wrong kind, which
      // looking at the last entry would miss.
      EXPECT_EQ(app.desktop.launched, std::vector<Launched>{*row.handed});
    } else {
      // This has to stop the test, because the next lines read error(), which needs a failed
      // answer.
      ASSERT_FALSE(answer.ok());
      EXPECT_NE(answer.error().message.find(row.refusal), std::string::npos)
          << answer.error().message;
      // The refusal must come before the launch: an error answer alone would also fit a command
      // that had launched first and failed later.
      EXPECT_TRUE(app.desktop.launched.empty());
    }
  }
}

// The address is one that default_scope() admits, so the null scope is the sole reason for the
// refusal.
TEST(OpenerLaunch, WithoutAScopeNothingIsGranted) {
  OpenerPlugin plugin(true);
  DesktopApp app;
  EXPECT_FALSE(run(plugin, app, "open_url", {{"url", "https://doi.org/10.1/x"}}, nullptr).ok());
  EXPECT_TRUE(app.desktop.launched.empty());
}

TEST(OpenerLaunch, TheDesktopsRefusalIsTheAnswer) {
  OpenerPlugin plugin(true);
  DesktopApp app;
  app.desktop.failure = "Failed to find default application for URI \"x\"";
  // Only the first pair spells out its type; the list takes its element type from it, and the
  // shorter pairs convert to that.
  for (auto [command, args] :
       {std::pair<const char*, Json>{"open_url", {{"url", "https://doi.org/x"}}},
        {"open_path", {{"path", at_home("x")}}},
        {"reveal_item_in_dir", {{"path", at_home("x")}}}}) {
    CommandResult answer = run(plugin, app, command, args);
    ASSERT_FALSE(answer.ok()) << command;
    // The text is compared in full, unlike the refusals above: nothing may be added to what the
    // desktop said.
    EXPECT_EQ(answer.error().message, *app.desktop.failure) << command;
  }
  // The recorder notes a launch even when it answers with a failure. Three notes show that each
  // command got as far as the desktop, so the error is the desktop's and not an earlier refusal.
  EXPECT_EQ(app.desktop.launched.size(), 3u);
  // An application without a desktop refuses too, after the command's own checks.
  platform::testing::RecordingApp bare;
  EXPECT_NE(run(plugin, bare, "open_url", {{"url", "https://doi.org/x"}})
                .error()
                .message.find("no desktop"),
            std::string::npos);
  // Same bare application, but an address outside the scope: the scope error wins over "no
  // desktop", which fixes the order of the two checks.
  EXPECT_NE(run(plugin, bare, "open_url", {{"url", "https://evil.example/"}})
                .error()
                .message.find("not allowed by the URL scope"),
            std::string::npos);
}

TEST(OpenerLaunch, InterceptionScriptOnlyWhenSwitchedOn) {
  const std::string_view script = OpenerPlugin::link_interception_script();
  EXPECT_NE(script.find("plugin:opener|open_url"), std::string_view::npos);
  // The list has to hold exactly the one script, unchanged.
  EXPECT_EQ(OpenerPlugin(true).frame_scripts(), std::vector<std::string>{std::string(script)});
  EXPECT_TRUE(OpenerPlugin(false).frame_scripts().empty());
  DesktopApp app;
  OpenerPlugin plugin(true);
  Invocation invocation;
  Reply reply = [](CommandResult) {};
  // An unknown name makes handle_command return false, which tells it apart from a command that
  // was handled and refused.
  EXPECT_FALSE(plugin.handle_command(app, "open_it", invocation, reply));
}

}  // namespace
}  // namespace platform::plugins
