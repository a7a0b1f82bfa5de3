#include "platform/core/bridge/router.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/core/access/description.h"
#include "platform/core/access/resolve.h"
#include "platform/core/bridge/args.h"
#include "platform/core/bridge/commands.h"
#include "platform/core/bridge/tests/fake_app.h"

namespace platform::bridge {
namespace {

using testing_support::Answer;
using testing_support::FakeApp;

// The catalogue knows the window's title, fly and hide, the menu's new, the opener's open_url and
// a plug-in that nobody registers; the capability grants all but hide.
std::shared_ptr<const access::CommandAccessTable> table() {
  const access::PluginDescription described[] = {
      {"core:window", {"title", "fly", "hide", "break"}, std::nullopt, {}},
      {"core:menu", {"new"}, std::nullopt, {}},
      {"opener", {"open_url"}, std::nullopt, {}},
      {"absent", {"x"}, std::nullopt, {}},
  };
  auto catalogue = access::generate_catalogue(described);
  EXPECT_TRUE(catalogue.ok()) << catalogue.error().message;
  constexpr std::string_view capabilities[] = {
      R"({"identifier": "c", "windows": ["main"], "permissions": [
          "core:window:allow-title", "core:window:allow-fly", "core:window:allow-break",
          "core:menu:allow-new",
          "absent:allow-x",
          {"identifier": "opener:allow-open-url", "allow": [{"url": "https://x.example/*"}]}]})"};
  std::vector<std::string> enabled{"c"};
  auto built = access::resolve_json(*catalogue, capabilities, enabled);
  EXPECT_TRUE(built.ok()) << built.error().message;
  return *built;
}

// Answers with what it was asked, so a test sees the command part, arguments and scope. It has
// title, hide and break (which fails), not fly: granted, but not one of its commands.
class EchoPlugin final : public Plugin {
 public:
  std::vector<std::string> seen;

  bool handle_command(App& app, std::string_view command, const Invocation& invocation,
                      Reply& reply) override;

 private:
  static CommandResult echo(EchoPlugin& self, const Args& args) {
    const Invocation& invocation = args.invocation();
    self.seen.push_back(invocation.command);
    return Json{{"command", invocation.command},
                {"args", invocation.args},
                {"scoped", invocation.scope != nullptr},
                {"scope", invocation.scope ? Json(invocation.scope->allow) : Json()}};
  }
  static const Command<EchoPlugin> kCommands[];
};

constexpr Command<EchoPlugin> EchoPlugin::kCommands[] = {
    {"title", echo},
    {"hide", echo},
    {"break", [](EchoPlugin&, const Args& args) -> CommandResult { return args.error("broke"); }},
};

bool EchoPlugin::handle_command(App& app, std::string_view command, const Invocation& invocation,
                                Reply& reply) {
  return dispatch(kCommands, *this, app, command, invocation, reply);
}

// Answers with the number of URL patterns its grant's scope allows.
class OpenerPlugin final : public Plugin {
 public:
  bool handle_command(App& app, std::string_view command, const Invocation& invocation,
                      Reply& reply) override;

 private:
  static const Command<OpenerPlugin> kCommands[];
};

constexpr Command<OpenerPlugin> OpenerPlugin::kCommands[] = {
    {"open_url", [](OpenerPlugin&, const Args& args) -> CommandResult {
       const access::Scope* scope = args.invocation().scope;
       return Json(scope ? scope->allow.size() : 0);
     }}};

bool OpenerPlugin::handle_command(App& app, std::string_view command, const Invocation& invocation,
                                  Reply& reply) {
  return dispatch(kCommands, *this, app, command, invocation, reply);
}

// Always answers null: whichever plug-in it stands in for.
class NullPlugin final : public Plugin {
 public:
  bool handle_command(App&, std::string_view, const Invocation&, Reply& reply) override {
    reply(Json(nullptr));
    return true;
  }
};

Caller main_local() {
  return {"main", "main", "https://app.example/", "https://app.example", true};
}

class RouterTest : public testing::Test {
 protected:
  RouterTest() : router(table()) {
    router.add_plugin("window", echo);
    router.add_plugin("opener", opener);
    router.set_command_handler([this](App& caller, const Invocation& invocation, Reply& reply) {
      return run_app_command(caller, invocation, reply);
    });
  }

  Answer call(std::string command, Json args = Json::object(), Caller caller = main_local()) {
    Answer answer;
    router.dispatch(app, Invocation{std::move(command), std::move(args), std::move(caller)},
                    answer.reply());
    EXPECT_EQ(answer.calls, 1);
    return answer;
  }

  static const Command<RouterTest> kAppCommands[];
  bool run_app_command(App& caller, const Invocation& invocation, Reply& reply);

  FakeApp app;
  EchoPlugin echo;
  OpenerPlugin opener;
  Router router;
  int show_main_runs = 0;
};

constexpr Command<RouterTest> RouterTest::kAppCommands[] = {
    {"show_main", [](RouterTest& test, const Args&) -> CommandResult {
       ++test.show_main_runs;
       return Json(nullptr);
     }}};

bool RouterTest::run_app_command(App& caller, const Invocation& invocation, Reply& reply) {
  return dispatch(kAppCommands, *this, caller, invocation.command, invocation, reply);
}

TEST_F(RouterTest, RoutesPluginCommandsByTheirCommandPart) {
  auto answer = call("plugin:window|title", Json{{"k", 1}});
  ASSERT_TRUE(answer.ok()) << answer.error();
  EXPECT_EQ(answer.value()["command"], "plugin:window|title");
  EXPECT_EQ(answer.value()["args"], (Json{{"k", 1}}));
  EXPECT_EQ(answer.value()["scoped"], false);
}

TEST_F(RouterTest, RefusalsAnswerWithoutRunningAnything) {
  Caller quick{"quick", "quick", "https://app.example/quick", "https://app.example", true};
  auto answer = call("plugin:window|title", Json::object(), quick);
  EXPECT_EQ(answer.error(), "plugin:window|title not allowed on window \"quick\"");
  // Granted nowhere: the plug-in never sees it.
  EXPECT_EQ(call("plugin:window|hide").error(),
            "plugin:window|hide not allowed on window \"main\"");
  Caller remote{"main", "main", "https://evil.example/", "https://evil.example", false};
  EXPECT_EQ(call("show_main", Json::object(), remote).error(),
            "show_main not allowed for remote content (\"https://evil.example/\")");
  EXPECT_TRUE(echo.seen.empty());
  EXPECT_EQ(show_main_runs, 0);
}

TEST_F(RouterTest, PluginGetsTheScopeOfItsGrant) {
  auto answer = call("plugin:opener|open_url", Json{{"url", "https://x.example/a"}});
  ASSERT_TRUE(answer.ok()) << answer.error();
  EXPECT_EQ(answer.value(), 1);
}

TEST_F(RouterTest, BareNamesGoToTheCommandHandler) {
  EXPECT_TRUE(call("show_main").ok());
  EXPECT_EQ(show_main_runs, 1);
  EXPECT_EQ(call("Show_main").error(), "Command Show_main not found");
  EXPECT_EQ(call("show-main").error(), "Command show-main not found");
  EXPECT_EQ(show_main_runs, 1);
}

TEST_F(RouterTest, WithoutACommandHandlerBareNamesAreNotFound) {
  Router bare(table());
  Answer answer;
  bare.dispatch(app, Invocation{"show_main", Json::object(), main_local()}, answer.reply());
  EXPECT_EQ(answer.calls, 1);
  EXPECT_EQ(answer.error(), "Command show_main not found");
}

TEST_F(RouterTest, UnknownPluginsAndCommandsGetClearErrors) {
  EXPECT_EQ(call("plugin:absent|x").error(),
            "plugin:absent|x: no component \"absent\" is registered");
  EXPECT_EQ(call("plugin:window|fly").error(),
            "plugin:window|fly: component \"window\" has no command \"fly\"");
  EXPECT_EQ(call("plugin:window|warp").error(), "plugin:window|warp is not a known command");
  EXPECT_EQ(call("plugin:menu|new").error(),
            "plugin:menu|new: no component \"menu\" is registered");
}

TEST_F(RouterTest, MalformedMessagesAreAnsweredAndTheNextOneStillWorks) {
  Answer bad;
  router.dispatch_message(app, "{\"cmd\": 1}", main_local(), bad.reply());
  EXPECT_EQ(bad.calls, 1);
  EXPECT_EQ(bad.error(), "command name (\"cmd\") is not a string");

  Answer good;
  router.dispatch_message(app, R"({"cmd": "plugin:window|title", "args": {"x": true}})",
                          main_local(), good.reply());
  EXPECT_EQ(good.calls, 1);
  ASSERT_TRUE(good.ok()) << good.error();
  EXPECT_EQ(good.value()["args"], (Json{{"x", true}}));
}

// Each way of not doing a command carries its code beside the text, for a page to branch on.
TEST_F(RouterTest, EveryErrorCarriesTheCodeOfWhyItWasNotDone) {
  Caller remote{"main", "main", "https://evil.example/", "https://evil.example", false};
  struct Case {
    std::string command;
    Caller caller;
    std::string code;
  } cases[] = {
      {"plugin:window|hide", main_local(), "not_allowed"},  // granted nowhere
      {"show_main", remote, "not_allowed"},
      {"plugin:window|warp", main_local(), "unknown_command"},  // in no plug-in's description
      {"plugin:absent|x", main_local(), "unknown_command"},     // granted, not registered
      {"plugin:window|fly", main_local(), "unknown_command"},   // granted, not handled
      {"Show_main", main_local(), "unknown_command"},
      {"plugin:menu|new", main_local(), "unknown_command"},  // granted, nobody registered
      {"plugin:window|break", main_local(), "failed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    EXPECT_EQ(call(c.command, Json::object(), c.caller).code(), c.code);
  }
  EXPECT_EQ(call("plugin:window|title").code(), "");

  Answer bad;
  router.dispatch_message(app, "{\"cmd\": 1}", main_local(), bad.reply());
  EXPECT_EQ(bad.code(), "bad_argument");
}

// The argument reader's errors are bad arguments; a handler's own are failures unless it says.
TEST(ArgsCodes, ReadersReportBadArgumentsAndHandlersFailures) {
  Invocation invocation{"plugin:x|y", Json{{"s", 1}, {"n", "1"}, {"i", 1.5}}, main_local()};
  Args args(invocation);
  EXPECT_EQ(args.string("s").error().code, ErrorCode::bad_argument);
  EXPECT_EQ(args.string("absent").error().code, ErrorCode::bad_argument);
  EXPECT_EQ(args.number("n").error().code, ErrorCode::bad_argument);
  EXPECT_EQ(args.id("i").error().code, ErrorCode::bad_argument);
  EXPECT_EQ(args.optional_boolean("s").error().code, ErrorCode::bad_argument);
  EXPECT_EQ(args.error("the window is gone").code, ErrorCode::failed);
  EXPECT_EQ(args.error("the window is gone").message, "plugin:x|y: the window is gone");
}

TEST_F(RouterTest, LaterRegistrationReplaces) {
  NullPlugin replacement;
  router.add_plugin("window", replacement);
  EXPECT_EQ(call("plugin:window|title").value(), Json(nullptr));
  EXPECT_TRUE(echo.seen.empty());
}

}  // namespace
}  // namespace platform::bridge
